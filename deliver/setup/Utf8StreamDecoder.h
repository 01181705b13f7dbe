#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decodes UTF-8 that arrives in chunks cut anywhere, such as a process's output. A character whose
// bytes are split between two chunks is held back until its last byte arrives, so nothing is lost
// at a chunk border; bytes that are not UTF-8 come out as U+FFFD.
class Utf8StreamDecoder
{
public:
    // The text of the chunk, less the unfinished character at its end (kept for the next chunk).
    QString decode(QByteArrayView chunk);
    // What is still held back, as U+FFFD: the stream ended inside a character.
    QString finish();

private:
    QByteArray m_pending;
};
