#include "sim/headlessbrowser.h"
#include "sim/simtestclient.h"

#include "classdashboard.h"
#include "classroom.h"
#include "instructorconsole.h"
#include "simservice.h"

#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <sodium.h>

#include <memory>

namespace {

const char *const Password = "teach-me-2026";
const QString HostileName = QStringLiteral("<script>window.__pwned=1</script><img src=x onerror=\"window.__pwned=2\">");

struct Reply
{
    int status = 0;
    QByteArray body;
    QByteArray setCookie;
};

QString hashOf(const char *password)
{
    char out[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0
        || crypto_pwhash_str(out, password, std::strlen(password), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
        return {};
    return QString::fromLatin1(out);
}

} // namespace

class TestSimDashboard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimService> m_sim;
    std::unique_ptr<InstructorConsole> m_console;
    std::unique_ptr<Classroom> m_classroom;
    quint16 m_port = 0;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    Reply request(QNetworkAccessManager &nam, const QString &path, const QByteArray &form = {}, const QByteArray &origin = {})
    {
        QNetworkRequest req{QUrl(url(path))};
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!origin.isEmpty())
            req.setRawHeader("Origin", origin);
        QNetworkReply *r = nullptr;
        if (form.isNull()) {
            r = nam.get(req);
        } else {
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            r = nam.post(req, form);
        }
        QEventLoop loop;
        connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), r->rawHeader("Set-Cookie")};
        r->deleteLater();
        return out;
    }

    QByteArray csrfOf(const QByteArray &page)
    {
        const QRegularExpressionMatch m = QRegularExpression("name=\"csrf\" content=\"([0-9a-f]+)\"").match(QString::fromLatin1(page));
        return m.captured(1).toLatin1();
    }

    void logIn(QNetworkAccessManager &nam)
    {
        const Reply r = request(nam, "/login", QByteArray("password=") + Password);
        QCOMPARE(r.status, 303);
    }

    void trade(const QString &account, const QString &password)
    {
        SimTestClient t;
        QVERIFY(t.connectTo(m_sim->tradingPort()));
        QCOMPARE(t.login(account, password), QStringLiteral("LOGIN_SUCCESS"));
        const MarketModel::Product &p = m_sim->market().product(0);
        for (int8_t side : {int8_t(1), int8_t(-1)}) {
            OrderRequest o;
            o.account = account;
            o.priceKind = 0;
            o.productId = "TXF1";
            o.productName = m_sim->market().catalogue().products[0].name;
            o.side = side;
            o.quantity = 2;
            o.tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
            t.send(buildOrder(o));
            QVERIFY(!t.take(1009).isEmpty());
        }
    }

private slots:
    void initTestCase()
    {
        SimConfig c;
        c.dataDir = m_dir.path();
        c.tradingPort = 0;
        c.quotePort = 0;
        c.rate = 4;
        c.commentarySeconds = 0;
        c.seed = 2026;
        c.logToStderr = false;
        c.passwordHash = "min";
        c.clockStart = "2026-12-16 09:39:30";
        SeedAccount hostile;
        hostile.account = "STUDENT09";
        hostile.password = "student09";
        hostile.memberName = HostileName;
        c.accounts << hostile;

        QFile lesson(m_dir.filePath("class.lesson"));
        QVERIFY(lesson.open(QIODevice::WriteOnly));
        lesson.write("title 急跌與反彈\n"
                     "at 09:39:30 notice 今天盤中請隨時留意系統公告。\n"
                     "at 09:39:31 urgent 快訊：期貨急跌中，請檢查你的部位與停損！\n"
                     "at 09:39:31 volatility TXF1 x4 for 20m\n"
                     "at 09:39:31 move TXF1 -4% over 5m\n"
                     "at 09:45 say 林老師 恐慌之後常有反彈\n");
        lesson.close();

        ClassroomOptions o;
        o.lessonFile = lesson.fileName();
        o.dashboard = true;
        o.dashboardPort = 0;
        o.dashboardPasswordHash = hashOf(Password);
        QVERIFY(o.dashboardPasswordHash.startsWith("$argon2id$"));
        m_classroom = std::make_unique<Classroom>(o);
        QString error;
        QVERIFY2(m_classroom->prepare(&c, &error), qPrintable(error));
        m_sim = std::make_unique<SimService>(c);
        QVERIFY2(m_sim->start(&error), qPrintable(error));
        m_console = std::make_unique<InstructorConsole>(*m_sim);
        QVERIFY2(m_classroom->attach(*m_sim, *m_console, &error), qPrintable(error));
        QVERIFY(m_classroom->dashboard());
        m_port = m_classroom->dashboard()->port();
        QVERIFY(m_port != 0);
    }

    void cleanupTestCase()
    {
        m_classroom.reset();
        m_console.reset();
        m_sim.reset();
    }

    void refusesToStartWithoutAPasswordHash()
    {
        ClassDashboard d(*m_sim, *m_console, QStringLiteral("plain-password"));
        QString error;
        QVERIFY(!d.listen(QHostAddress::LocalHost, 0, &error));
        QVERIFY(error.contains("--hash-password"));
    }

    // Nothing but the login page (and its style sheet) without a session.
    void nothingWithoutLogin()
    {
        QNetworkAccessManager nam;
        const Reply page = request(nam, "/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("name=\"password\""));
        QVERIFY(!page.body.contains("leaderboard"));
        QCOMPARE(request(nam, "/state").status, 401);
        const int notices = int(m_sim->storage().notices().size());
        QCOMPARE(request(nam, "/action", "action=notice&text=hi&csrf=00").status, 401);
        QCOMPARE(int(m_sim->storage().notices().size()), notices);

        QWebSocket ws;
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_classroom->dashboard()->webSocketPort())));
        QVERIFY(SimTestClient::waitFor([&] { return ws.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QCOMPARE(ws.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }

    // A wrong password locks the address out for a while: even the right one waits.
    void wrongPasswordBacksOff()
    {
        QNetworkAccessManager nam;
        QCOMPARE(request(nam, "/login", "password=guess").status, 401);
        const Reply locked = request(nam, "/login", QByteArray("password=") + Password);
        QCOMPARE(locked.status, 429);
        QVERIFY(locked.setCookie.isEmpty());
        QTest::qWait(1100);
        QCOMPARE(request(nam, "/login", QByteArray("password=") + Password).status, 303);
    }

    void sessionCookieAndCsrf()
    {
        QNetworkAccessManager nam;
        const Reply r = request(nam, "/login", QByteArray("password=") + Password);
        QCOMPARE(r.status, 303);
        QVERIFY(r.setCookie.startsWith(QByteArray(ClassDashboard::CookieName) + '='));
        QVERIFY(r.setCookie.contains("HttpOnly"));
        QVERIFY(r.setCookie.contains("SameSite=Strict"));
        QVERIFY(!r.setCookie.contains(Password));

        const Reply page = request(nam, "/");
        QVERIFY(page.body.contains("leaderboard"));
        const QByteArray csrf = csrfOf(page.body);
        QCOMPARE(csrf.size(), 64);

        const int notices = int(m_sim->storage().notices().size());
        QCOMPARE(request(nam, "/action", "action=notice&text=no+token").status, 403);
        QCOMPARE(request(nam, "/action", "action=notice&text=bad+token&csrf=" + QByteArray(64, 'a')).status, 403);
        QCOMPARE(request(nam, "/action", "action=notice&text=x&csrf=" + csrf, "http://evil.example").status, 403);
        QCOMPARE(int(m_sim->storage().notices().size()), notices);

        const Reply ok = request(nam, "/action", "action=notice&text=%E4%B8%8B%E8%AA%B2+%E4%BC%91%E6%81%AF&csrf=" + csrf);
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.body.contains("notice published"));
        QCOMPARE(m_sim->storage().notices().last().text, QStringLiteral("下課 休息"));
        // One word per target: a space cannot smuggle a second argument into the command.
        const Reply spaced = request(nam, "/action", "action=kick&target=STUDENT01+STUDENT02&csrf=" + csrf);
        QVERIFY(spaced.body.contains("one word"));
        QVERIFY(request(nam, "/action", "action=settle&csrf=" + csrf).body.contains("unknown action"));

        // Logging out ends the session for good.
        QCOMPARE(request(nam, "/logout", "csrf=" + csrf).status, 303);
        QCOMPARE(request(nam, "/state").status, 401);
    }

    // A real browser: logs in, watches the leaderboard change when a client trades, and shows
    // a member name holding markup as plain text.
    void browserSeesTheClass()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        HeadlessBrowser browser;
        QString whyNot;
        if (!browser.start(&whyNot))
            QSKIP(qPrintable("Chromium cannot start here: " + whyNot));
        QVERIFY(browser.navigate(url("/")));
        QVERIFY(browser.evaluate("document.getElementById('password') !== null").toBool());
        browser.evaluate(QStringLiteral("document.getElementById('password').value = '%1'; document.getElementById('login').submit();")
                             .arg(QLatin1String(Password)));
        QVERIFY2(browser.waitUntil("document.querySelector('#leaderboard tr[data-account=\"STUDENT01\"]') !== null", 15000),
                 qPrintable(browser.evaluate("document.body.innerText").toString()));
        QVERIFY(browser.waitUntil("document.getElementById('link').textContent === 'live'", 5000));
        const QString trades = "document.querySelector('#leaderboard tr[data-account=\"STUDENT01\"] .trades').textContent";
        QCOMPARE(browser.evaluate(trades).toString(), QStringLiteral("0"));

        trade("STUDENT01", "student01");
        QVERIFY2(browser.waitUntil(trades + " === '1'", 10000), qPrintable(browser.evaluate(trades).toString()));
        QVERIFY(browser.waitUntil("document.querySelector('#trades tbody tr') !== null", 5000));

        // The hostile name is the cell's text; no script of it ran and no element of it exists.
        const QString nameCell = "document.querySelector('#leaderboard tr[data-account=\"STUDENT09\"] .name')";
        QCOMPARE(browser.evaluate(nameCell + ".textContent").toString(), HostileName);
        QCOMPARE(browser.evaluate(nameCell + ".children.length").toInt(-1), 0);
        QCOMPARE(browser.evaluate("document.querySelectorAll('main img, main script').length").toInt(-1), 0);
        QCOMPARE(browser.evaluate("typeof window.__pwned").toString(), QStringLiteral("undefined"));

        // A look at the page during the lesson.
        QVERIFY(browser.waitUntil("document.querySelectorAll('#events li').length >= 3", 5000));
        QTest::qWait(3000); // a few seconds of price strip
        const QByteArray png = browser.screenshotPng();
        QVERIFY(png.startsWith("\x89PNG"));
        QFile out(QStringLiteral("dashboard-lesson.png"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(png);
        qInfo("screenshot: %s", qPrintable(QFileInfo(out).absoluteFilePath()));
    }
};

QTEST_GUILESS_MAIN(TestSimDashboard)
#include "tst_simdashboard.moc"
