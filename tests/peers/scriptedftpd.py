#!/usr/bin/python3
"""Test FTP server whose greeting and chosen replies a test scripts; everything else it answers itself.

Usage: scriptedftpd.py SCRIPT.json, where the script holds
  port, root, user, password   where to listen, the folder served and the named login (anonymous works too)
  certfile, keyfile            for explicit FTPS
  greeting                     texts written one by one, with pause_ms between them, in place of the greeting
  replies                      [command, reply] pairs: the next command of that name gets the reply instead
                               of the server's own answer, each pair once, in order
  pause_ms                     the pause between greeting pieces
  data_fault                   optional {"kind": "cut" or "stall", "after": bytes, "times": n}: the first n
                               file transfers (all of them for n < 0) stop once they sent that many bytes:
                               "cut" closes the data connection and replies 426 at once, "stall"
                               keeps it open and silent
  listing                      optional answer to every LIST in place of the folder's: {"pieces": [hex],
                               "pause_ms": n} sends each piece with a pause before the next, {"endless": hex}
                               sends those bytes over and over until the client closes
  drop_list_in                 optional folder (as the client sees it, "/a/b"): a LIST there closes the control
                               connection instead of answering
  cut_list_in                  optional {"folder": "/a", "bytes": hex}: a LIST there sends those bytes, closes
                               the data connection without a completion reply and the control connection
                               300 ms later
  list_reply_in                optional {"folder": "/a", "reply": text}: a LIST there gets that reply and no
                               data; an empty reply leaves it unanswered
  list_end_after_ms            optional: a LIST's completion reply comes that long after its data connection
                               closed
"""
import json
import logging
import os
import pwd
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class FaultyDTPHandler(TLS_DTPHandler):
    faults_left = 0

    def initiate_send(self):
        if getattr(self, "stalled", False):
            return
        fault = self.cmd_channel.script.get("data_fault")
        if fault and not getattr(self, "fault_decided", False) and self.get_transmitted_bytes() >= fault["after"]:
            self.fault_decided = True
            if FaultyDTPHandler.faults_left != 0:
                FaultyDTPHandler.faults_left -= 1
                self.cmd_channel.logline("data fault: %s" % fault["kind"])
                if fault["kind"] == "stall":
                    self.stalled = True
                    self.modify_ioloop_events(self.ioloop.READ)
                else:
                    # The reply follows the close at once: it may overtake the data still on their way.
                    self._resp = None
                    self.close()
                    self.cmd_channel.respond("426 Connection closed; transfer aborted.")
                return
        super().initiate_send()


    def close(self):
        # A listing cut short ends with no reply at all.
        if getattr(self.cmd_channel, "unanswered_listing", False):
            self.cmd_channel.unanswered_listing = False
            self._resp = None
        delay = self.cmd_channel.script.get("list_end_after_ms", 0)
        if delay and self.cmd == "LIST" and self._resp and not self._closed:
            channel, reply = self.cmd_channel, self._resp[0]
            self._resp = None
            channel.ioloop.call_later(delay / 1000.0, channel.respond, reply, _errback=channel.handle_error)
        super().close()


class PausedPieces:
    """A producer that hands out one piece per send, pausing before each but the first."""

    def __init__(self, pieces, pause):
        self.pieces = pieces
        self.pause = pause
        self.started = False

    def more(self):
        if not self.pieces:
            return b""
        if self.started:
            time.sleep(self.pause)
        self.started = True
        return self.pieces.pop(0)


class Endless:
    """A producer that never runs dry."""

    def __init__(self, block):
        self.block = block * max(1, 65536 // len(block))

    def more(self):
        return self.block


class ScriptedHandler(TLS_FTPHandler):
    script = {}
    dtp_handler = FaultyDTPHandler
    # Faults count the bytes sent through the handler's own send path.
    use_sendfile = False

    def handle(self):
        self.pending_replies = [list(pair) for pair in self.script.get("replies", [])]
        pieces = self.script.get("greeting", [])
        if not pieces:
            return super().handle()
        self.on_connect()
        self.write_greeting(pieces)

    def write_greeting(self, pieces):
        if self._closed or self._closing:
            return
        self.push(pieces[0])
        if len(pieces) > 1:
            self.ioloop.call_later(self.script.get("pause_ms", 50) / 1000.0, self.write_greeting, pieces[1:],
                                   _errback=self.handle_error)

    def ftp_LIST(self, path):
        if self.script.get("drop_list_in") == self.fs.cwd:
            self.logline("LIST in %s: control connection dropped" % self.fs.cwd)
            self.close()
            return
        cut = self.script.get("cut_list_in")
        if cut and cut["folder"] == self.fs.cwd:
            self.logline("LIST in %s: cut short" % self.fs.cwd)
            self.unanswered_listing = True
            self.push_dtp_data(bytes.fromhex(cut["bytes"]), cmd="LIST")
            self.ioloop.call_later(0.3, self.close, _errback=self.handle_error)
            return path
        answer = self.script.get("list_reply_in")
        if answer and answer["folder"] == self.fs.cwd:
            self.logline("LIST in %s: scripted answer" % self.fs.cwd)
            if answer["reply"]:
                self.respond(answer["reply"])
            return path
        listing = self.script.get("listing")
        if not listing:
            return super().ftp_LIST(path)
        if "endless" in listing:
            producer = Endless(bytes.fromhex(listing["endless"]))
        else:
            producer = PausedPieces([bytes.fromhex(piece) for piece in listing["pieces"]],
                                    listing.get("pause_ms", 100) / 1000.0)
        self.push_dtp_data(producer, isproducer=True, cmd="LIST")
        return path

    def pre_process_command(self, line, cmd, arg):
        for pair in self.pending_replies:
            if pair[0].upper() == cmd:
                self.pending_replies.remove(pair)
                self.logline("<- %s (scripted)" % line)
                self.push(pair[1])
                return
        super().pre_process_command(line, cmd, arg)


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        script = json.load(file)
    logging.basicConfig(filename=script["log"], level=logging.DEBUG)
    authorizer = DummyAuthorizer()
    authorizer.add_user(script["user"], script["password"], script["root"], perm="elr")
    authorizer.add_anonymous(script["root"])
    ScriptedHandler.script = script
    FaultyDTPHandler.faults_left = script.get("data_fault", {}).get("times", 0)
    ScriptedHandler.authorizer = authorizer
    ScriptedHandler.certfile = script["certfile"]
    ScriptedHandler.keyfile = script["keyfile"]
    server = FTPServer(("127.0.0.1", script["port"]), ScriptedHandler)
    drop_privileges()
    server.serve_forever()


def drop_privileges():
    """Serves as "nobody" when started as root, with the key read while it still can be."""
    if os.geteuid() != 0:
        return
    ScriptedHandler.get_ssl_context()
    nobody = pwd.getpwnam("nobody")
    os.setgroups([])
    os.setgid(nobody.pw_gid)
    os.setuid(nobody.pw_uid)


if __name__ == "__main__":
    main()
