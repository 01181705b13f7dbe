#include "Utf8StreamDecoder.h"

#include <algorithm>

namespace {

// How many bytes at the end of `bytes` start a character that needs more bytes than are there.
qsizetype unfinishedTail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    // A character is at most four bytes, so its lead byte is among the last three.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead byte lies further back
        const qsizetype length = byte >= 0xF5   ? 1 // never a lead byte
                                 : byte >= 0xF0 ? 4
                                 : byte >= 0xE0 ? 3
                                 : byte >= 0xC2 ? 2
                                                : 1; // ASCII, or never a lead byte
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

QString Utf8StreamDecoder::decode(QByteArrayView chunk)
{
    m_pending.append(chunk);
    const qsizetype tail = unfinishedTail(m_pending);
    const QString text =
        QString::fromUtf8(QByteArrayView(m_pending).first(m_pending.size() - tail));
    m_pending.remove(0, m_pending.size() - tail);
    return text;
}

QString Utf8StreamDecoder::finish()
{
    const QString text = QString::fromUtf8(m_pending);
    m_pending.clear();
    return text;
}
