#pragma once

#include <QByteArray>
#include <QString>

// Bytes from outside that are not UTF-8 (old archives, listings, headers) are read with the legacy code
// pages that match the language file's CHARSET. Until a language file sets it, the Western pages apply.
void SetLegacyCharset(int charset);

// The single-byte page for a CHARSET ("windows-1252" and kin).
QByteArray legacyAnsiCodecNameFor(int charset);
// The pages of the current charset: single-byte and DOS (cp437 or cp866).
QByteArray legacyAnsiCodecName();
QByteArray legacyOemCodecName();

QString decodeLegacyAnsi(const QByteArray &bytes);
// Text from the wire: UTF-8 when it is well formed, else the legacy single-byte page.
QString decodeUtf8OrLegacyAnsi(const QByteArray &bytes);
// Text of lines from outside (link lists, listings, pages): each line decoded on its own as above, so that one
// line in the legacy page changes no other line.
QString decodeUtf8OrLegacyAnsiByLine(const QByteArray &bytes);
QString decodeLegacyOem(const QByteArray &bytes);
QByteArray encodeLegacyOem(const QString &text);
