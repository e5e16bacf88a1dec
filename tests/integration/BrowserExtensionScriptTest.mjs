// The extension's background script run in a context of its own, with a browser API that records what
// the script asks of it and sends to the host.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const script = readFileSync(new URL("../../data/browser-extension/background.js", import.meta.url), "utf8");
const maxFieldBytes = 8 * 1024;

function loadedExtension({ cookies = [], pageLinks = [] } = {}) {
  const sent = [];
  const cookieQueries = [];
  let clicked = null;
  const api = {
    runtime: {
      onInstalled: { addListener() {} },
      sendNativeMessage: async (host, message) => {
        sent.push({ host, message });
        return { ok: true };
      },
    },
    contextMenus: { create() {}, onClicked: { addListener: (listener) => (clicked = listener) } },
    cookies: {
      getAll: async (query) => {
        cookieQueries.push(query);
        return cookies;
      },
    },
    tabs: { sendMessage: async () => pageLinks },
  };
  vm.runInNewContext(script, {
    chrome: api,
    navigator: { userAgent: "Agent/1.0" },
    TextEncoder,
    TextDecoder,
    console,
  });
  // Clicks a menu item and waits until the script has sent what it sends.
  const click = async (info, tab) => {
    clicked(info, tab);
    for (let turn = 0; turn < 20 && sent.length === 0; turn++) await new Promise((done) => setImmediate(done));
    return sent;
  };
  return { click, cookieQueries };
}

const utf8Bytes = (text) => new TextEncoder().encode(text).length;

test("a link goes to the host with its page, cookies, text and user agent", async () => {
  const extension = loadedExtension({ cookies: [{ name: "a", value: "1" }, { name: "b", value: "2" }] });
  const sent = await extension.click(
    {
      menuItemId: "tarvelo-link",
      linkUrl: "https://127.0.0.1/f.zip",
      pageUrl: "https://127.0.0.1/page",
      linkText: "the file",
      selectionText: "picked",
    },
    { id: 1, url: "https://127.0.0.1/page" },
  );
  assert.deepEqual(JSON.parse(JSON.stringify(sent)), [
    {
      host: "tarvelo.handoff",
      message: {
        url: "https://127.0.0.1/f.zip",
        referer: "https://127.0.0.1/page",
        pageUrl: "https://127.0.0.1/page",
        cookies: "a=1; b=2",
        description: "the file",
        selection: "picked",
        userAgent: "Agent/1.0",
      },
    },
  ]);
  assert.deepEqual(JSON.parse(JSON.stringify(extension.cookieQueries)), [{ url: "https://127.0.0.1/f.zip" }]);
});

test("page text longer than the host takes is cut on a whole character, so the link still goes", async () => {
  const cases = [
    { what: "three-byte characters", text: "字".repeat(4000) },
    { what: "a four-byte character across the bound", text: "a" + "😀".repeat(3000) },
    { what: "a short text", text: "short" },
  ];
  for (const { what, text } of cases) {
    const sent = await loadedExtension().click(
      { menuItemId: "tarvelo-link", linkUrl: "ftp://127.0.0.1/f.zip", linkText: text, selectionText: text },
      { id: 1, url: "https://127.0.0.1/" },
    );
    const { description, selection, cookies } = sent[0].message;
    for (const field of [description, selection]) {
      assert.ok(utf8Bytes(field) <= maxFieldBytes, what);
      assert.ok(utf8Bytes(field) > maxFieldBytes - 4 || field === text, what);
      assert.ok(text.startsWith(field), what);
      assert.ok(!field.includes("\uFFFD"), what);
    }
    assert.equal(cookies, "", what);
  }
});

test("a page's links go to the host as one list with the page as referer", async () => {
  const links = [{ url: "https://127.0.0.1/1.zip", description: "one" }];
  const sent = await loadedExtension({ pageLinks: links }).click(
    { menuItemId: "tarvelo-page" },
    { id: 7, url: "https://127.0.0.1/list" },
  );
  assert.deepEqual(JSON.parse(JSON.stringify(sent[0].message)), { urls: links, referer: "https://127.0.0.1/list" });
});
