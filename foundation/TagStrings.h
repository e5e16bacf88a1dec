#pragma once

#include <QString>

// Tag strings: "<key>value</key>" elements read by plain text search. Keys are case-sensitive and
// matched as the whole "<key>", and only the first element of a key counts.

// The text between the first "<key>" and the first "</key>"; empty when either is missing or the
// closing tag does not follow the opening one.
QString GetTagValue(const QString &text, const QString &key);

// text without any "<key>...</key>" element of key; an opening tag without its closing one stays.
QString WithoutTag(QString text, const QString &key);

struct TXMLElement
{
    QString Value;
    QString AttrValue;
};

// Reads one element that may carry attributes or be self-closing; with remove set, cuts it out of text.
// attrName names the attribute wanted; when it is empty (or absent from the element) it is set to the
// element's first attribute name.
TXMLElement ExtractXMLElement(QString &text, const QString &tag, QString &attrName, bool remove);

QString XMLEscape(const QString &text);
// <tag>value</tag>, the value escaped.
QString XMLTextElement(const QString &tag, const QString &value);
QString XMLUnescape(const QString &text);
// Older list and category files wrote entities differently; converts them before the values are read.
QString ConvertLegacyEntities(const QString &text);
