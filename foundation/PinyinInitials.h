#pragma once

#include <QString>

#include <cstdint>

// Quick-search initials of Chinese names: one character per double-byte GBK
// character of the text, U+0000 where the character has no initial.
QString GetPinyinInitials(const QString& text);
// Lower-case initial of a GB2312 level-1 character code (lead * 256 + trail), or 0.
char GetPinyinInitial(uint16_t code);
