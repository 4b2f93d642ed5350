#include "soundplayer.h"

#include "datafolder.h"

#include <QFileInfo>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

static void initSoundResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(quorvel);
        return true;
    }();
    (void)done;
}

namespace {

struct SoundEntry {
    const char *file;
    const char *resource;
    const char *type;
};

// Resource names and types of the sounds as the program has always called them.
constexpr SoundEntry Sounds[] = {
    {"News.wav", "SRC1", "FILE1"},
    {"Order.wav", "SRC3", "FILE3"},
    {"Delete.wav", "SRC4", "FILE4"},
    {"OrderSuccess.wav", "SRC5", "FILE5"},
};

// One effect per sound, loaded once; all owned by the application object.
class SoundPlayer : public QObject {
public:
    static SoundPlayer *instance()
    {
        static QPointer<SoundPlayer> self;
        if (!self && QCoreApplication::instance())
            self = new SoundPlayer(QCoreApplication::instance());
        return self;
    }

    void play(const QString &path)
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        QSoundEffect *effect = m_effects.value(path);
        if (!effect) {
            effect = new QSoundEffect(this);
            effect->setSource(QUrl(QStringLiteral("qrc") + path));
            m_effects.insert(path, effect);
        }
        // A new sound cuts off the one playing.
        if (m_current && m_current != effect)
            m_current->stop();
        effect->stop();
        effect->play();
        m_current = effect;
    }

private:
    explicit SoundPlayer(QObject *parent) : QObject(parent) {}
    QHash<QString, QSoundEffect *> m_effects;
    QPointer<QSoundEffect> m_current;
};

} // namespace

QStringList soundNames()
{
    QStringList out;
    for (const SoundEntry &s : Sounds)
        out.append(QString::fromLatin1(s.file));
    return out;
}

QString soundResourcePath(const QString &name, const QString &type)
{
    initSoundResources();
    const QString n = name.trimmed();
    for (const SoundEntry &s : Sounds) {
        const bool byFile = n.compare(QLatin1String(s.file), Qt::CaseInsensitive) == 0;
        const bool byResource = n.compare(QLatin1String(s.resource), Qt::CaseInsensitive) == 0
            && (type.isEmpty() || type.compare(QLatin1String(s.type), Qt::CaseInsensitive) == 0);
        if (byFile || byResource) {
            const QString path = QStringLiteral(":/sounds/") + QLatin1String(s.file);
            return QFile::exists(path) ? path : QString();
        }
    }
    return {};
}

void playSoundResource(const QString &name, const QString &type)
{
    const QString path = soundResourcePath(name, type);
    if (path.isEmpty())
        return;
    if (SoundPlayer *p = SoundPlayer::instance())
        p->play(path);
}

void cleanupSoundFilesIn(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const char *name : {"uTmp", "NewsTmp"}) {
        const QString path = dir.filePath(QLatin1String(name));
        // Only our own temporary files, never a folder of that name.
        if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            QFile::remove(path);
    }
}

void cleanupSoundFiles()
{
    cleanupSoundFilesIn(applicationDataFolder());
}
