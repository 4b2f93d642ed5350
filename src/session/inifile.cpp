#include "inifile.h"

#include "protocol/big5codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A settings file is a few kilobytes; anything this large is not ours.
constexpr qint64 MaxIniSize = 4 * 1024 * 1024;

QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// A key may not hold "=" (it would end the key) nor start like a section header or comment.
QString cleanKey(const QString &key)
{
    QString k = oneLine(key);
    k.replace(QLatin1Char('='), QLatin1Char(' '));
    k = k.trimmed();
    while (k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')))
        k = k.mid(1).trimmed();
    return k;
}

QString cleanSection(const QString &section)
{
    QString s = oneLine(section).trimmed();
    s.replace(QLatin1Char(']'), QLatin1Char(' '));
    return s.trimmed();
}

bool looksBinary(const QByteArray &bytes)
{
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\r' && u != '\n' && u != 0x1a)
            return true;
    }
    return false;
}

bool decodeText(const QByteArray &bytes, QString &out)
{
    QByteArrayView view(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    if (view.startsWith("\xEF\xBB\xBF")) {
        // Saved by an editor as UTF-8 with a byte-order mark.
        out = utf8.decode(view.sliced(3));
        return !utf8.hasError();
    }
    // Our own format first: some Big5 text is valid UTF-8 too, and must stay Big5.
    out = Big5::decode(view);
    if (!out.contains(QChar::ReplacementCharacter))
        return true;
    out = utf8.decode(view);
    return !utf8.hasError();
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::path() const { return m_path; }
void IniFile::setPath(const QString &path) { m_path = path; }
bool IniFile::loadedOk() const { return m_loadedOk; }
bool IniFile::exists() const { return m_exists; }
bool IniFile::isCorrupt() const { return m_corrupt; }
bool IniFile::isModified() const { return m_modified; }

void IniFile::clear()
{
    m_sections.clear();
    m_modified = true;
}

bool IniFile::load()
{
    m_sections.clear();
    m_loadedOk = false;
    m_corrupt = false;
    m_modified = false;
    m_exists = !m_path.isEmpty() && QFileInfo::exists(m_path);
    if (!m_exists)
        return false;

    QFile f(m_path);
    if (!QFileInfo(m_path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > MaxIniSize) {
        m_corrupt = true;
        return false;
    }
    const QByteArray bytes = f.read(MaxIniSize + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MaxIniSize || !fromBytes(bytes)) {
        m_sections.clear();
        m_corrupt = true;
        return false;
    }
    m_modified = false;
    m_loadedOk = true;
    return true;
}

bool IniFile::fromBytes(const QByteArray &bytes)
{
    QString text;
    if (looksBinary(bytes) || !decodeText(bytes, text))
        return false;

    QList<Section> sections;
    sections.append(Section{});
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines.at(i);
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        raw.remove(QChar(0x1a));
        // split() leaves one empty piece after the final line break.
        if (i == lines.size() - 1 && raw.isEmpty())
            break;
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            int end = t.indexOf(QLatin1Char(']'));
            if (end < 0)
                end = t.size();
            sections.append(Section{t.mid(1, end - 1).trimmed(), {}});
            continue;
        }
        const int eq = t.indexOf(QLatin1Char('='));
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || eq <= 0
            || t.left(eq).trimmed().isEmpty()) {
            sections.last().lines.append(Line{{}, {}, raw});
            continue;
        }
        sections.last().lines.append(Line{t.left(eq).trimmed(), t.mid(eq + 1).trimmed(), {}});
    }
    if (sections.first().lines.isEmpty())
        sections.removeFirst();
    m_sections = sections;
    m_modified = true;
    return true;
}

QByteArray IniFile::toBytes() const
{
    QString out;
    for (const Section &s : m_sections) {
        if (!s.name.isEmpty() || &s != &m_sections.first())
            out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Line &l : s.lines) {
            if (l.key.isEmpty())
                out += l.raw;
            else
                out += l.key + QLatin1Char('=') + l.value;
            out += QLatin1String("\r\n");
        }
    }
    return Big5::encode(out);
}

bool IniFile::save()
{
    if (m_path.isEmpty())
        return false;
    // Defaults standing in for a file we could not read must not replace it by themselves.
    if (m_corrupt && !m_modified)
        return false;

    const QFileInfo info(m_path);
    if (info.isDir() || !QDir().mkpath(info.absolutePath()))
        return false;

    if (m_corrupt && info.isFile()) {
        const QString bad = m_path + QStringLiteral(".bad");
        QFile::remove(bad);
        if (!QFile::copy(m_path, bad))
            QFile::rename(m_path, bad);
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    m_corrupt = false;
    m_exists = true;
    m_modified = false;
    return true;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    const QString n = cleanSection(name);
    for (Section &s : m_sections)
        if (s.name.compare(n, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    return const_cast<IniFile *>(this)->findSection(name);
}

const IniFile::Line *IniFile::findLine(const Section &s, const QString &key)
{
    const QString k = cleanKey(key);
    for (const Line &l : s.lines)
        if (!l.key.isEmpty() && l.key.compare(k, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    const Line *l = findLine(*s, key);
    return l ? l->value : def;
}

int IniFile::intValue(const QString &section, const QString &key, int def) const
{
    if (!contains(section, key))
        return def;
    const QString v = value(section, key).trimmed();
    bool ok = false;
    int n = v.toInt(&ok, 10);
    if (!ok && (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool def) const
{
    if (!contains(section, key))
        return def;
    const QString v = value(section, key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok, 10);
    return ok ? n != 0 : def;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &v)
{
    const QString k = cleanKey(key);
    if (k.isEmpty())
        return;
    const QString val = oneLine(v).trimmed();
    m_modified = true;
    Section *s = findSection(section);
    if (!s) {
        m_sections.append(Section{cleanSection(section), {}});
        s = &m_sections.last();
    }
    for (Line &l : s->lines) {
        if (!l.key.isEmpty() && l.key.compare(k, Qt::CaseInsensitive) == 0) {
            l.value = val;
            return;
        }
    }
    // New keys go after the last entry, before trailing blank lines of the section.
    qsizetype at = s->lines.size();
    while (at > 0 && s->lines.at(at - 1).key.isEmpty() && s->lines.at(at - 1).raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{k, val, {}});
}

void IniFile::setInt(const QString &section, const QString &key, int v)
{
    setValue(section, key, QString::number(v));
}

void IniFile::setBool(const QString &section, const QString &key, bool v)
{
    setValue(section, key, v ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && findLine(*s, key);
}

void IniFile::remove(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const QString k = cleanKey(key);
    m_modified = true;
    s->lines.removeIf([&](const Line &l) {
        return !l.key.isEmpty() && l.key.compare(k, Qt::CaseInsensitive) == 0;
    });
}

void IniFile::removeSection(const QString &section)
{
    const QString n = cleanSection(section);
    m_modified = true;
    m_sections.removeIf([&](const Section &s) { return s.name.compare(n, Qt::CaseInsensitive) == 0; });
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && !out.contains(l.key, Qt::CaseInsensitive))
                out.append(l.key);
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        if (!s.name.isEmpty())
            out.append(s.name);
    return out;
}
