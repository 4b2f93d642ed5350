#include "charts/linesetting.h"

#include "protocol/big5codec.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace {
int32_t readI32(QByteArrayView b, int off)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[off + i]);
    return int32_t(v);
}

void writeI32(QByteArray &b, int off, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((v >> (8 * i)) & 0xFF);
}

// A length byte and up to MaxTextBytes Big5 bytes, cut on a character boundary.
void writeText(QByteArray &b, int off, const QString &text)
{
    QByteArray bytes = Big5::encode(text);
    if (bytes.size() > LineSetting::MaxTextBytes) {
        int n = 0;
        while (n < bytes.size()) {
            const int w = (uint8_t(bytes[n]) >= 0x81 && n + 1 < bytes.size()) ? 2 : 1;
            if (n + w > LineSetting::MaxTextBytes)
                break;
            n += w;
        }
        bytes.truncate(n);
    }
    b[off] = char(bytes.size());
    std::memcpy(b.data() + off + 1, bytes.constData(), size_t(bytes.size()));
}

std::optional<QString> readText(QByteArrayView b, int off)
{
    const int len = uint8_t(b[off]);
    if (len > LineSetting::MaxTextBytes)
        return std::nullopt;
    return Big5::decode(b.sliced(off + 1, len));
}

QColor fromBgr(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

int32_t toBgr(const QColor &c)
{
    return int32_t(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

struct DefaultRow
{
    const char *name;
    int period;
    unsigned black;
    unsigned white;
    const char *caption;
};

const DefaultRow kDefaults[] = {
    {"K線", 0, 0xFFFF00, 0x0000FF, "開高低收"},
    {"均線1", 5, 0xFFFF00, 0x0000FF, "均線"},
    {"均線2", 10, 0x00FFFF, 0xFF00FF, "均線"},
    {"均線3", 20, 0x800080, 0xC46200, "均線"},
    {"Volume", 0, 0xFFFF00, 0x008080, "成交量"},
    {"VolumeAvg", 10, 0xFFFF00, 0x0000FF, "均線"},
    {"K", 9, 0xFFFF00, 0xFF00FF, "K"},
    {"D", 9, 0x00FFFF, 0x0000FF, "D"},
    {"MACD1", 12, 0xFFFF00, 0xFF00FF, "DIF"},
    {"MACD2", 26, 0x00FFFF, 0x0000FF, "MACD"},
    {"MACD3", 9, 0xFF0000, 0xFF0000, "DIF - MACD"},
    {"RSI1", 5, 0xFFFF00, 0xFF00FF, "RSI"},
    {"RSI2", 10, 0x00FFFF, 0x0000FF, "RSI"},
    {"BIAS1", 5, 0xFFFF00, 0xFF00FF, "BIAS"},
    {"BIAS2", 10, 0x00FFFF, 0x0000FF, "BIAS"},
    {"WMS", 10, 0x00FFFF, 0x0000FF, "WMS"},
    {"DI+", 14, 0xFFFF00, 0xFF00FF, "DI+"},
    {"DI-", 14, 0x00FFFF, 0x0000FF, "DI-"},
    {"ADX", 14, 0xFF0000, 0xFF0000, "ADX"},
};
} // namespace

std::optional<LineSetting> LineSetting::fromRecord(QByteArrayView record)
{
    if (record.size() < RecordSize)
        return std::nullopt;
    const auto name = readText(record, 0);
    const auto caption = readText(record, 20);
    if (!name || !caption)
        return std::nullopt;
    LineSetting s;
    s.name = *name;
    s.period = readI32(record, 11);
    s.color = fromBgr(readI32(record, 15));
    s.visible = record[19] != 0;
    s.caption = *caption;
    return s;
}

QByteArray LineSetting::toRecord() const
{
    QByteArray b(RecordSize, '\0');
    writeText(b, 0, name);
    writeI32(b, 11, period);
    writeI32(b, 15, toBgr(color));
    // Settings are always written as shown.
    b[19] = 1;
    writeText(b, 20, caption);
    return b;
}

LineSettingList defaultLineSettings(ChartStyle style)
{
    LineSettingList list;
    list.reserve(std::size(kDefaults));
    for (const DefaultRow &row : kDefaults) {
        LineSetting s;
        s.name = QString::fromUtf8(row.name);
        s.period = row.period;
        s.color = QColor::fromRgb(QRgb(0xFF000000u | (style == ChartStyle::Light ? row.white : row.black)));
        s.visible = true;
        s.caption = QString::fromUtf8(row.caption);
        list.push_back(s);
    }
    return list;
}

const LineSetting *findLineSetting(const LineSettingList &list, const QString &name)
{
    for (const LineSetting &s : list) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

std::optional<LineSettingList> readLineSettingsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file is a few hundred bytes; anything far larger is not ours.
    if (file.size() <= 0 || file.size() > 64 * LineSetting::RecordSize * 100)
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.isEmpty() || data.size() % LineSetting::RecordSize != 0)
        return std::nullopt;
    LineSettingList list;
    list.reserve(size_t(data.size() / LineSetting::RecordSize));
    for (qsizetype off = 0; off < data.size(); off += LineSetting::RecordSize) {
        auto s = LineSetting::fromRecord(QByteArrayView(data).sliced(off, LineSetting::RecordSize));
        if (!s)
            return std::nullopt;
        list.push_back(*s);
    }
    return list;
}

bool writeLineSettingsFile(const QString &path, const LineSettingList &list)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const LineSetting &s : list) {
        const QByteArray rec = s.toRecord();
        if (file.write(rec) != rec.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

LineSettingList loadLineSettings(const QString &path, ChartStyle style)
{
    if (auto list = readLineSettingsFile(path))
        return std::move(*list);
    LineSettingList defaults = defaultLineSettings(style);
    if (!QFile::exists(path))
        writeLineSettingsFile(path, defaults);
    return defaults;
}
