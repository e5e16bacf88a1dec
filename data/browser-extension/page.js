// A block, so that the script may run again in the same page without redeclaring its names.
{
  const pageApi = globalThis.browser ?? globalThis.chrome;

  // Lists the page's links for "Download all links with Tarvelo".
  pageApi.runtime.onMessage.addListener((message, sender, reply) => {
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

  // The link a click landed in, inside a shadow tree too; an SVG link's href is no text and is left alone.
  const clickedLink = (event) =>
    event
      .composedPath()
      .find((node) => node.nodeType === Node.ELEMENT_NODE && node.matches("a[href], area[href]"));

  // Alt+click hands a link to the program (Ctrl+click stays the browser's). The click is kept from the
  // page and the browser; when the program does not take the link, the tab follows it as a plain click
  // would.
  globalThis.addEventListener(
    "click",
    (event) => {
      if (event.button !== 0 || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return;
      const link = clickedLink(event);
      const url = link && link.href;
      if (typeof url !== "string" || !/^(https?|ftp):/i.test(url)) return;
      event.preventDefault();
      event.stopPropagation();
      pageApi.runtime
        .sendMessage({ want: "tarvelo-alt-click", url, text: (link.textContent || "").trim() })
        .catch(() => null)
        .then((answer) => {
          if (!answer || !answer.ok) location.assign(url);
        });
    },
    true,
  );
}
