#include "ColorHex.h"

namespace {

bool isAlphanumeric(QChar c)
{
    // Letters (with their combining marks) and digits of any script.
    return c.isLetterOrNumber() || c.isMark();
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QColor ColorHex::fromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !isAlphanumeric(text[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(text[end - 1]))
        --end;
    QString digits = text.sliced(begin, end - begin).toString();

    if (digits.size() == 3) {
        QString doubled;
        doubled.reserve(6);
        for (QChar c : digits) {
            doubled.append(c);
            doubled.append(c);
        }
        digits = doubled;
    }

    qsizetype pos = 0;
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X') &&
        hexDigitValue(digits[2]) >= 0)
        pos = 2;

    // Only the low 24 bits are used, so keeping just those while reading gives the value of the
    // last six digits however long the text is.
    quint32 value = 0;
    for (; pos < digits.size(); ++pos) {
        const int digit = hexDigitValue(digits[pos]);
        if (digit < 0)
            break;
        value = ((value << 4) | quint32(digit)) & 0xFFFFFFu;
    }

    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
