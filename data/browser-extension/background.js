// Hands links to the program through its native-messaging host. Chromium-family browsers and Firefox
// run this same file.
const api = globalThis.browser ?? globalThis.chrome;
const hostName = "tarvelo.handoff";
// The host refuses a field of more than 8 KiB of UTF-8, and the link with it; page text is only a
// description, so it is cut to fit instead.
const maxFieldBytes = 8 * 1024;

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({ id: "tarvelo-link", title: "Download with Tarvelo", contexts: ["link"] });
  api.contextMenus.create({ id: "tarvelo-page", title: "Download all links with Tarvelo", contexts: ["page"] });
});

// The cookies the browser would send with a request to url, as one header value.
async function cookiesFor(url) {
  if (!/^https?:/i.test(url)) return "";
  const cookies = await api.cookies.getAll({ url });
  return cookies.map((cookie) => `${cookie.name}=${cookie.value}`).join("; ");
}

function fitted(text) {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= maxFieldBytes) return text;
  // A character cut in two decodes as one replacement character at the end.
  return new TextDecoder().decode(bytes.subarray(0, maxFieldBytes)).replace(/\uFFFD$/, "");
}

// The host's answer; one that is not ok when the host could not be reached.
async function send(message) {
  try {
    const answer = await api.runtime.sendNativeMessage(hostName, message);
    if (answer && answer.ok) return answer;
    console.warn("Tarvelo did not take the link:", answer && answer.error);
    return { ok: false, error: (answer && answer.error) || "no answer" };
  } catch (error) {
    console.warn("Tarvelo's host could not be reached:", error.message);
    return { ok: false, error: error.message };
  }
}

async function linkMessage(url, pageUrl, text) {
  return {
    url,
    referer: pageUrl,
    pageUrl,
    cookies: await cookiesFor(url),
    description: fitted(text || ""),
    userAgent: navigator.userAgent,
  };
}

async function sendLink(info, tab) {
  const pageUrl = info.pageUrl || (tab && tab.url) || "";
  const message = await linkMessage(info.linkUrl, pageUrl, info.linkText);
  await send({ ...message, selection: fitted(info.selectionText || "") });
}

async function sendPageLinks(tab) {
  const links = await api.tabs.sendMessage(tab.id, { want: "tarvelo-links" });
  if (!links || links.length === 0) return;
  await send({ urls: links, referer: tab.url });
}

// A link the page script kept from an Alt+click; the program takes it only when set to, and the answer
// tells the page whether to follow the link after all.
api.runtime.onMessage.addListener((message, sender, reply) => {
  if (!message || message.want !== "tarvelo-alt-click" || !sender.tab) return false;
  const pageUrl = sender.url || sender.tab.url || "";
  linkMessage(message.url, pageUrl, message.text)
    .then((link) => send({ ...link, clickedWith: "alt" }))
    .then((answer) => reply({ ok: answer.ok }));
  return true;
});

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === "tarvelo-link") sendLink(info, tab);
  else if (info.menuItemId === "tarvelo-page" && tab) sendPageLinks(tab);
});
