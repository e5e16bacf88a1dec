"""What bench/throughput and bench/speedlimit share: the packages and the driver they need, the served
files, a web server and an FTP server on 127.0.0.1, and running a program while measuring what it costs."""

import hashlib
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KIB = 1024
MIB = 1024 * KIB
GIB = 1024 * MIB

# The served files: generated once into memory-backed storage and kept between runs.
SERVED_DIR = "/dev/shm/tarvelo-bench"
LARGE = ("large.bin", 2 * GIB)
MEDIUM = ("medium.bin", 200 * MIB)


def log(text):
    print(text, file=sys.stderr, flush=True)


def install_bench_packages():
    """Installs the peers and the servers with the project's package helpers when missing."""
    script = ('source "$1/tools/packages.sh" && install_missing_packages $BENCH_PACKAGES $PEER_PACKAGES && '
              'unpack_missing_packages vsftpd')
    subprocess.run(["bash", "-c", script, "bash", ROOT], check=True)


def build_fetch(build_dir):
    """Builds the driver in an optimised build folder of its own; its path."""
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "fetch"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bin", "fetch")


def served_file(name, size):
    """Makes sure the served file of that name and size exists; its SHA-256 in hexadecimal."""
    path = os.path.join(SERVED_DIR, "www", name)
    digest_path = path + ".sha256"
    if os.path.exists(digest_path) and os.path.getsize(path) == size:
        with open(digest_path) as digest_file:
            return digest_file.read().strip()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    log(f"generating {path} ({size // MIB} MiB)")
    digest = hashlib.sha256()
    block_size = 64 * MIB
    with open(path, "wb") as out:
        for offset in range(0, size, block_size):
            block = os.urandom(min(block_size, size - offset))
            digest.update(block)
            out.write(block)
    with open(digest_path, "w") as digest_file:
        digest_file.write(digest.hexdigest() + "\n")
    return digest.hexdigest()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        while block := source.read(8 * MIB):
            digest.update(block)
    return digest.hexdigest()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


NGINX_CONFIG = """daemon off;
master_process on;
worker_processes 4;
{user}
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 256; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path {dir}/temp/body;
    proxy_temp_path {dir}/temp/proxy;
    fastcgi_temp_path {dir}/temp/fastcgi;
    uwsgi_temp_path {dir}/temp/uwsgi;
    scgi_temp_path {dir}/temp/scgi;
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port};
        root {www};
        # Each connection at 4 MiB/s, as a busy server paces its clients.
        location /rated/ {{ alias {www}/; limit_rate 4m; }}
    }}
}}
"""


class LoopbackServer:
    """A server program on a free port of 127.0.0.1 with a generated configuration in a folder of its own;
    subclasses give the program's command line and configuration."""

    name = "server"

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix=f"tarvelo-{self.name}-")
        self.process = None
        self.prepare()
        for _ in range(3):  # a free port can be taken by someone else before the server binds it
            self.port = free_port()
            if self._start():
                return
        raise RuntimeError(f"{self.name} did not start: " + self._error_log())

    def prepare(self):
        """Makes what the configuration refers to."""

    def config_text(self):
        raise NotImplementedError

    def command(self, config):
        raise NotImplementedError

    def _start(self):
        config = os.path.join(self.dir, self.name + ".conf")
        with open(config, "w") as out:
            out.write(self.config_text())
        self.process = subprocess.Popen(self.command(config), stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.dir, "error.log"), "a"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.05)
        self.stop()
        return False

    def _error_log(self):
        try:
            with open(os.path.join(self.dir, "error.log")) as source:
                return source.read()
        except OSError:
            return ""

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class Nginx(LoopbackServer):
    """nginx serving the files in SERVED_DIR/www, /rated/ paced per connection."""

    name = "nginx"

    def prepare(self):
        os.makedirs(os.path.join(self.dir, "temp"))

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def config_text(self):
        return NGINX_CONFIG.format(dir=self.dir, port=self.port, www=os.path.join(SERVED_DIR, "www"),
                                   user="user root;" if os.geteuid() == 0 else "")

    def command(self, config):
        return ["nginx", "-c", config, "-p", self.dir + "/", "-e", os.path.join(self.dir, "error.log")]


VSFTPD_CONFIG = """listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port={port}
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=NO
ftp_username=ftp
anon_root={www}
secure_chroot_dir={dir}/empty
seccomp_sandbox=NO
xferlog_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=0
pasv_max_port=0
connect_from_port_20=NO
max_clients=0
max_per_ip=0
# Explicit FTPS for those who ask ("AUTH TLS"); plain sessions stay plain.
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=NO
force_anon_data_ssl=NO
require_ssl_reuse=NO
ssl_ciphers=HIGH
rsa_cert_file={dir}/server.crt
rsa_private_key_file={dir}/server.key
"""

VSFTPD_PROGRAMS = ("/opt/tarvelo-peers/vsftpd/usr/sbin/vsftpd", "/usr/sbin/vsftpd")


class Vsftpd(LoopbackServer):
    """vsftpd serving the files in SERVED_DIR/www to anonymous logins, plain or with explicit FTPS (a
    self-signed certificate for 127.0.0.1)."""

    name = "vsftpd"

    def prepare(self):
        os.makedirs(os.path.join(self.dir, "empty"))
        self.certificate = os.path.join(self.dir, "server.crt")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", os.path.join(self.dir, "server.key"), "-out", self.certificate],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}/{path}"

    def config_text(self):
        return VSFTPD_CONFIG.format(dir=self.dir, port=self.port, www=os.path.join(SERVED_DIR, "www"))

    def command(self, config):
        program = next((path for path in VSFTPD_PROGRAMS if os.path.exists(path)), "vsftpd")
        return [program, config]


class Measured:
    """What one run of a program cost, as /usr/bin/time saw it."""

    def __init__(self, status, wall, cpu, peak_kib, stdout):
        self.status = status
        self.wall = wall
        self.cpu = cpu
        self.peak_kib = peak_kib
        self.stdout = stdout


def run_measured(command):
    """Runs command under /usr/bin/time: its exit status, wall and CPU seconds, peak resident memory."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as times:
        process = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", times.name] + command,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        fields = times.read().split()[-4:]
    if process.returncode != 0:
        log(f"{command[0]} ended with {process.returncode}: {process.stderr.strip()[-500:]}")
    wall, user, system, peak = (float(field) for field in fields)
    return Measured(process.returncode, wall, user + system, peak, process.stdout)


def median(values):
    return statistics.median(values) if values else float("nan")


def machine_line():
    model = ""
    try:
        with open("/proc/cpuinfo") as source:
            model = next((line.split(":", 1)[1].strip() for line in source if line.startswith("model name")), "")
    except OSError:
        pass
    load = ", ".join(f"{value:.1f}" for value in os.getloadavg())
    return f"{time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} cores ({model}), load average {load}"


def remove_outputs(path):
    for leftover in (path, path + ".QKF", path + ".aria2", path + ".st", path + ".lftp-pget-status"):
        try:
            os.remove(leftover)
        except FileNotFoundError:
            pass
