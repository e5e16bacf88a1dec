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

async function send(message) {
  try {
    const answer = await api.runtime.sendNativeMessage(hostName, message);
    if (!answer || !answer.ok) console.warn("Tarvelo did not take the link:", answer && answer.error);
  } catch (error) {
    console.warn("Tarvelo's host could not be reached:", error.message);
  }
}

async function sendLink(info, tab) {
  const pageUrl = info.pageUrl || (tab && tab.url) || "";
  await send({
    url: info.linkUrl,
    referer: pageUrl,
    pageUrl,
    cookies: await cookiesFor(info.linkUrl),
    description: fitted(info.linkText || ""),
    selection: fitted(info.selectionText || ""),
    userAgent: navigator.userAgent,
  });
}

async function sendPageLinks(tab) {
  const links = await api.tabs.sendMessage(tab.id, { want: "tarvelo-links" });
  if (!links || links.length === 0) return;
  await send({ urls: links, referer: tab.url });
}

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === "tarvelo-link") sendLink(info, tab);
  else if (info.menuItemId === "tarvelo-page" && tab) sendPageLinks(tab);
});
