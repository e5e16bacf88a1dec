// The extension's background and page scripts run in contexts of their own, with a browser API that
// records what the scripts ask of it and send to the host, and carries the page's messages to the
// background.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const script = readFileSync(new URL("../../data/browser-extension/background.js", import.meta.url), "utf8");
const pageScript = readFileSync(new URL("../../data/browser-extension/page.js", import.meta.url), "utf8");
const maxFieldBytes = 8 * 1024;

// Lets the scripts' promises settle.
const settled = async () => {
  for (let turn = 0; turn < 20; turn++) await new Promise((done) => setImmediate(done));
};

function loadedExtension({ cookies = [], pageLinks = [], hostAnswer = async () => ({ ok: true }) } = {}) {
  const sent = [];
  const cookieQueries = [];
  let clicked = null;
  let pageMessageListener = null;
  const api = {
    runtime: {
      onInstalled: { addListener() {} },
      onMessage: { addListener: (listener) => (pageMessageListener = listener) },
      sendNativeMessage: async (host, message) => {
        sent.push({ host, message });
        return hostAnswer();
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
  // A message from a page script, as the browser hands it over with its sender; the background's reply.
  const fromPage = (message, sender) =>
    new Promise((done) => {
      if (!pageMessageListener(message, sender, done)) done(undefined);
    });
  return { click, cookieQueries, sent, fromPage };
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

// A page with the page script, its messages going to a loaded background script. An element is a link
// when it has an href.
function loadedPage(extension, pageUrl) {
  const clickListeners = [];
  const followed = [];
  const api = {
    runtime: {
      onMessage: { addListener() {} },
      sendMessage: (message) => extension.fromPage(message, { tab: { id: 4, url: pageUrl }, url: pageUrl }),
    },
  };
  vm.runInNewContext(pageScript, {
    chrome: api,
    Node: { ELEMENT_NODE: 1 },
    location: { assign: (url) => followed.push(url) },
    addEventListener: (type, listener, capture) => {
      if (type === "click" && capture === true) clickListeners.push(listener);
    },
  });
  const element = (attributes) => ({
    nodeType: 1,
    textContent: "",
    matches: (selector) => selector.includes("a[href]") && attributes.href !== undefined,
    ...attributes,
  });
  // Clicks the innermost of path (the element first, its ancestors after it); what became of the click.
  const click = async (path, modifiers = {}) => {
    const event = {
      button: 0,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      ...modifiers,
      kept: false,
      composedPath: () => path,
      preventDefault() {
        this.kept = true;
      },
      stopPropagation() {
        this.stopped = true;
      },
    };
    for (const listener of clickListeners) listener(event);
    await settled();
    return { kept: event.kept && event.stopped === true, followed: [...followed] };
  };
  return { click, element };
}

test("an Alt+click on a link hands it to the host with its page, cookies and the Alt+click mark", async () => {
  const extension = loadedExtension({ cookies: [{ name: "s", value: "1" }] });
  const page = loadedPage(extension, "https://127.0.0.1/page");
  const link = page.element({ href: "https://127.0.0.1/f.zip", textContent: "  the file " });
  const inner = page.element({ textContent: "the file" });

  const clicked = await page.click([inner, link, page.element({})], { altKey: true });
  assert.deepEqual(clicked, { kept: true, followed: [] });
  assert.deepEqual(JSON.parse(JSON.stringify(extension.sent)), [
    {
      host: "tarvelo.handoff",
      message: {
        url: "https://127.0.0.1/f.zip",
        referer: "https://127.0.0.1/page",
        pageUrl: "https://127.0.0.1/page",
        cookies: "s=1",
        description: "the file",
        userAgent: "Agent/1.0",
        clickedWith: "alt",
      },
    },
  ]);
});

test("clicks that are no Alt+click on an http, https or ftp link stay with the page and send nothing", async () => {
  const cases = [
    { what: "a plain click", href: "https://127.0.0.1/f.zip", modifiers: {} },
    { what: "a Ctrl+click", href: "https://127.0.0.1/f.zip", modifiers: { ctrlKey: true } },
    { what: "Alt and Ctrl", href: "https://127.0.0.1/f.zip", modifiers: { altKey: true, ctrlKey: true } },
    { what: "Alt and Shift", href: "https://127.0.0.1/f.zip", modifiers: { altKey: true, shiftKey: true } },
    { what: "Alt and Meta", href: "https://127.0.0.1/f.zip", modifiers: { altKey: true, metaKey: true } },
    {
      what: "an Alt+click of the middle button",
      href: "https://127.0.0.1/f.zip",
      modifiers: { altKey: true, button: 1 },
    },
    { what: "an Alt+click on a javascript: link", href: "javascript:void(0)", modifiers: { altKey: true } },
    { what: "an Alt+click on a mailto: link", href: "mailto:a@127.0.0.1", modifiers: { altKey: true } },
    { what: "an Alt+click on an SVG link", href: { baseVal: "https://127.0.0.1/f.zip" }, modifiers: { altKey: true } },
    { what: "an Alt+click outside links", href: undefined, modifiers: { altKey: true } },
  ];
  for (const { what, href, modifiers } of cases) {
    const extension = loadedExtension();
    const page = loadedPage(extension, "https://127.0.0.1/page");
    const clicked = await page.click([page.element({ href })], modifiers);
    assert.deepEqual(clicked, { kept: false, followed: [] }, what);
    assert.deepEqual(extension.sent, [], what);
  }
});

test("an Alt+clicked link the program does not take is followed in the tab", async () => {
  const cases = [
    { what: "the host refuses it", hostAnswer: async () => ({ ok: false, error: "left to the browser" }) },
    { what: "the host cannot be reached", hostAnswer: async () => Promise.reject(new Error("no host")) },
    { what: "the host answers nothing", hostAnswer: async () => undefined },
  ];
  for (const { what, hostAnswer } of cases) {
    const extension = loadedExtension({ hostAnswer });
    const page = loadedPage(extension, "http://127.0.0.1/page");
    const clicked = await page.click([page.element({ href: "ftp://127.0.0.1/f.zip" })], { altKey: true });
    assert.deepEqual(clicked, { kept: true, followed: ["ftp://127.0.0.1/f.zip"] }, what);
    assert.equal(extension.sent.length, 1, what);
  }
});
