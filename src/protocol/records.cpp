#include "records.h"

#include "big5codec.h"

namespace recordbytes {

const char *zeroRecord()
{
    static const char zeros[LargestRecord] = {};
    return zeros;
}

QString rdStr(const char *p, int off, int n)
{
    return Big5::decode(rdStrBytes(p, off, n));
}

void wrStrBytes(char *p, int off, int n, QByteArrayView bytes)
{
    const int len = int(qMin<qsizetype>(bytes.size(), n));
    p[off] = char(len);
    if (len > 0)
        std::memcpy(p + off + 1, bytes.data(), size_t(len));
    std::memset(p + off + 1 + len, 0, size_t(n - len));
}

void wrStr(char *p, int off, int n, const QString &text)
{
    const QByteArray bytes = Big5::encode(text);
    wrStrBytes(p, off, n, bytes.first(Big5::fitLength(bytes, n)));
}

} // namespace recordbytes
