#pragma once

#include <QByteArray>
#include <QString>

// Texts across the plug-in interface: UTF-8, allocated with malloc, null for the empty text.

// A newly allocated copy of text for the other side to own; null for the empty text.
char *QKNewText(const QString &text);
// Stores a new copy of text in slot, freeing what the slot held.
void QKReplaceText(char **slot, const QString &text);
// The text in slot, which is freed and set to null.
QString QKTakeText(char *&slot);
