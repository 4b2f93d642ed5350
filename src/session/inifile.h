#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// INI settings file kept in Big5 (Sys.dat). QSettings cannot keep Big5, so this is our own.
// Sections and keys are matched case-insensitively as Windows INI files do; comments (";")
// and the order of entries survive a load/save round trip. Keys and values are kept trimmed of
// surrounding blanks, as Windows reads them; the first of two equal keys wins.
class IniFile {
public:
    explicit IniFile(QString path = {});

    // False if the file is missing, unreadable or corrupt: then every value is its default.
    bool load();
    // Writes a new file and renames it over the old one, so a crash never leaves half a file.
    // A corrupt file that failed to load is never overwritten unless values were set after the
    // load; before it is replaced, a copy is kept beside it as "<name>.bad".
    bool save();

    bool loadedOk() const;
    bool exists() const;      // the file was present at the last load()
    bool isCorrupt() const;   // present at the last load() but unreadable or not an INI text
    bool isModified() const;  // values were changed since the last load()/save()
    QString path() const;
    void setPath(const QString &path);

    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    // Decimal (or 0x hex) integer; anything else gives def.
    int intValue(const QString &section, const QString &key, int def) const;
    // Stored as "1"/"0"; any nonzero integer (or "true") reads as true; unparsable gives def.
    bool boolValue(const QString &section, const QString &key, bool def) const;

    // Line breaks in keys or values are replaced by blanks: a value can never start a new
    // line, key or section of its own.
    void setValue(const QString &section, const QString &key, const QString &v);
    void setInt(const QString &section, const QString &key, int v);
    void setBool(const QString &section, const QString &key, bool v);

    bool contains(const QString &section, const QString &key) const;
    void remove(const QString &section, const QString &key);
    void removeSection(const QString &section);
    QStringList keys(const QString &section) const;
    QStringList sections() const;
    void clear();

    // The Big5 text that save() writes (CRLF line ends).
    QByteArray toBytes() const;
    // Parses Big5 INI text; false (and nothing changed) when the bytes are not an INI text.
    bool fromBytes(const QByteArray &bytes);

private:
    struct Line {
        QString key;   // empty for a comment or blank line kept verbatim in raw
        QString value;
        QString raw;
    };
    struct Section {
        QString name;  // empty for lines before the first section header
        QList<Line> lines;
    };

    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static const Line *findLine(const Section &s, const QString &key);

    QString m_path;
    QList<Section> m_sections;
    bool m_loadedOk = false;
    bool m_exists = false;
    bool m_corrupt = false;
    bool m_modified = false;
};
