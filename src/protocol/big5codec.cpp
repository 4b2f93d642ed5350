#include "big5codec.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

// One iconv descriptor per direction, guarded: iconv state is not thread safe.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts in; on an invalid or incomplete input sequence calls onBad(out) and skips `skip` bytes.
    template<typename OnBad>
    void run(const char *in, size_t inLen, size_t skip, QByteArray &out, OnBad onBad)
    {
        std::lock_guard lock(m_mutex);
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buf[1024];
        char *src = const_cast<char *>(in);
        size_t left = inLen;
        while (left > 0) {
            char *dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, dst - buf);
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL: replace and skip
                onBad(out);
                size_t n = skip < left ? skip : left;
                src += n;
                left -= n;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char *dst = buf;
        size_t room = sizeof buf;
        iconv(m_cd, nullptr, nullptr, &dst, &room);
        out.append(buf, dst - buf);
    }

private:
    iconv_t m_cd;
    std::mutex m_mutex;
};

Converter &toBig5()
{
    static Converter c("CP950", "UTF-16LE");
    return c;
}

Converter &fromBig5()
{
    static Converter c("UTF-16LE", "CP950");
    return c;
}

bool isAscii(const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

namespace Big5 {

QByteArray encode(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Fast path: plain ASCII is the same in Big5.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();

    QByteArray out;
    out.reserve(text.size() * 2);
    Converter &c = toBig5();
    if (!c.valid())
        return text.toLatin1();
    c.run(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, 2, out,
          [](QByteArray &o) { o.append('?'); });
    return out;
}

QString decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (isAscii(bytes.data(), bytes.size()))
        return QString::fromLatin1(bytes.data(), bytes.size());

    QByteArray utf16;
    utf16.reserve(bytes.size() * 2);
    Converter &c = fromBig5();
    if (!c.valid())
        return QString::fromLatin1(bytes.data(), bytes.size());
    c.run(bytes.data(), size_t(bytes.size()), 1, utf16, [](QByteArray &o) {
        const char rep[2] = {char(0xFD), char(0xFF)};
        o.append(rep, 2);
    });
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

qsizetype fitLength(QByteArrayView bytes, qsizetype room)
{
    if (room <= 0)
        return 0;
    if (bytes.size() <= room)
        return bytes.size();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        const qsizetype width = b >= 0x81 && b <= 0xFE && at + 1 < bytes.size() ? 2 : 1;
        if (at + width > room)
            break;
        at += width;
    }
    return at;
}

QByteArray fit(QByteArrayView bytes, qsizetype room)
{
    return bytes.first(fitLength(bytes, room)).toByteArray();
}

} // namespace Big5
