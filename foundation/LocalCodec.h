#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The GBK codec of fixed 8-bit record fields, code tables, wire text and GBK files.
// Set by the application object at start; the helpers below fall back to GBK
// when it is not set yet, so code tables and tests work before that.
extern QTextCodec* LocalTextCodec;

QTextCodec* GbkCodec();
QString FromLocal8(const char* text);
QString FromLocal8(const QByteArray& text);
QByteArray ToLocal8(const QString& text);
// Copies GBK text into a fixed char field, zero-terminated, cut at a whole character.
void CopyToField(char* field, int size, const QString& text);
