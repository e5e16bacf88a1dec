#pragma once

#include <QString>
#include <vector>

// Which members of a version-5 RAR archive are encrypted, in the order of their headers; empty for any
// other file, or as far as the headers read. Debian's libarchive (3.6) passes over a member's encryption
// record and hands out its ciphertext as the member's data, so the walk asks the headers themselves.
std::vector<bool> Rar5EncryptedMembers(const QString &path);
