// Lists the page's links for "Download all links with Tarvelo".
(globalThis.browser ?? globalThis.chrome).runtime.onMessage.addListener((message, sender, reply) => {
  if (!message || message.want !== "tarvelo-links") return false;
  const seen = new Set();
  const links = [];
  for (const anchor of document.querySelectorAll("a[href]")) {
    const url = anchor.href;
    if (!/^(https?|ftp|magnet):/i.test(url) || seen.has(url)) continue;
    seen.add(url);
    links.push({ url, description: (anchor.textContent || "").trim().slice(0, 1000) });
    if (links.length === 10000) break;
  }
  reply(links);
  return false;
});
