#include "classdashboard.h"

#include "instructorconsole.h"
#include "reportledger.h"
#include "simservice.h"

#include <QDateTime>
#include <QFile>
#include "dashboardhttpserver.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sodium.h>

#include <algorithm>

namespace {

constexpr qint64 SessionLifetimeMs = 12LL * 3600 * 1000;
constexpr qint64 MaxLockMs = 60 * 1000;
constexpr qsizetype MaxBodyBytes = 16 * 1024;
constexpr int MaxEvents = 60;
constexpr int PriceHistoryPoints = 120;
constexpr int TradesPerStudent = 20;

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray cookieValue(const QByteArray &cookieHeader, const QByteArray &name)
{
    for (QByteArray part : cookieHeader.split(';')) {
        part = part.trimmed();
        if (part.startsWith(name + '='))
            return part.mid(name.size() + 1);
    }
    return {};
}

// application/x-www-form-urlencoded, '+' as space.
QHash<QString, QString> formFields(const QByteArray &body)
{
    QHash<QString, QString> out;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq), v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.insert(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v));
    }
    return out;
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    const QByteArray hex = raw.toHex();
    sodium_memzero(raw.data(), size_t(raw.size()));
    return hex;
}

bool equalSecret(const QByteArray &a, const QByteArray &b)
{
    return !a.isEmpty() && a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray resource(const QString &name)
{
    QFile f(QStringLiteral(":/dashboard/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void secure(QHttpServerResponse &r)
{
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("X-Content-Type-Options", "nosniff");
    r.setHeader("X-Frame-Options", "DENY");
    r.setHeader("Referrer-Policy", "same-origin"); // "no-referrer" makes the browser send "Origin: null"
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self';"
                " form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
}

QHttpServerResponse respond(const QByteArray &mime, const QByteArray &body, QHttpServerResponse::StatusCode status)
{
    QHttpServerResponse r(mime, body, status);
    secure(r);
    return r;
}

QHttpServerResponse jsonResponse(const QJsonObject &o, QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok)
{
    return respond("application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

QHttpServerResponse redirect(const QByteArray &to)
{
    QHttpServerResponse r(QHttpServerResponse::StatusCode::SeeOther);
    r.setHeader("Location", to);
    secure(r);
    return r;
}

// One line of console input from a form field: no control characters, bounded length.
QString oneLine(const QString &text, int maxChars)
{
    QString out;
    for (const QChar ch : text)
        out += ch.category() == QChar::Other_Control ? QChar(' ') : ch;
    return out.simplified().left(maxChars);
}

} // namespace

ClassDashboard::ClassDashboard(SimService &service, InstructorConsole &console, QString passwordHash, QObject *parent)
    : QObject(parent), m_service(service), m_console(console), m_passwordHash(passwordHash.trimmed().toLatin1())
{
    if (sodium_init() < 0)
        m_passwordHash.clear(); // no safe verification: nobody gets in
    m_sessionHashKey = QByteArray(crypto_generichash_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(m_sessionHashKey.data(), size_t(m_sessionHashKey.size()));
    m_uptime.start();
    m_pushTimer.setInterval(1000);
    connect(&m_pushTimer, &QTimer::timeout, this, &ClassDashboard::broadcast);
}

ClassDashboard::~ClassDashboard()
{
    for (QWebSocket *s : std::as_const(m_sockets)) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
    m_sockets.clear();
    sodium_memzero(m_sessionHashKey.data(), size_t(m_sessionHashKey.size()));
}

bool ClassDashboard::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!m_passwordHash.startsWith("$argon2id$")) {
        if (error)
            *error = QStringLiteral("the dashboard needs an instructor password: put the Argon2id hash printed by "
                                    "\"quorvel-sim --hash-password\" into [dashboard] passwordHash of the configuration");
        return false;
    }
    m_http = std::make_unique<DashboardHttpServer>([this](const QHttpServerRequest &r) { return route(r); });
    m_port = m_http->listen(address, port);
    if (m_port == 0) {
        if (error)
            *error = QStringLiteral("the dashboard cannot listen on %1:%2").arg(address.toString()).arg(port);
        m_http.reset();
        return false;
    }
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("quorvel-sim dashboard"), QWebSocketServer::NonSecureMode);
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, &ClassDashboard::acceptWebSocket);
    if (!m_webSockets->listen(address, 0)) {
        if (error)
            *error = QStringLiteral("the dashboard cannot open its live-update port on %1").arg(address.toString());
        m_webSockets.reset();
        m_http.reset();
        return false;
    }
    m_pushTimer.start();
    return true;
}

std::optional<QHttpServerResponse> ClassDashboard::route(const QHttpServerRequest &request)
{
    using Method = QHttpServerRequest::Method;
    const QString path = request.url().path();
    const Method method = request.method();
    if (method == Method::Get && path == QLatin1String("/"))
        return page(request);
    if (method == Method::Post && path == QLatin1String("/login"))
        return logIn(request);
    if (method == Method::Post && path == QLatin1String("/logout"))
        return logOut(request);
    if (method == Method::Post && path == QLatin1String("/action"))
        return action(request);
    if (method == Method::Get && path == QLatin1String("/state"))
        return state(request);
    if (method == Method::Get && path == QLatin1String("/dashboard.js"))
        return respond("text/javascript; charset=utf-8", resource("dashboard.js"), QHttpServerResponse::StatusCode::Ok);
    if (method == Method::Get && path == QLatin1String("/dashboard.css"))
        return respond("text/css; charset=utf-8", resource("dashboard.css"), QHttpServerResponse::StatusCode::Ok);
    return std::nullopt;
}

quint16 ClassDashboard::webSocketPort() const
{
    return m_webSockets ? m_webSockets->serverPort() : 0;
}

void ClassDashboard::addEvent(const QString &text)
{
    m_events.prepend(m_service.clock().now().toString("HH:mm:ss") + ' ' + text);
    while (m_events.size() > MaxEvents)
        m_events.removeLast();
}

QByteArray ClassDashboard::sessionKey(const QByteArray &id) const
{
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(id.constData()), size_t(id.size()),
                       reinterpret_cast<const unsigned char *>(m_sessionHashKey.constData()), size_t(m_sessionHashKey.size()));
    return QByteArray(reinterpret_cast<const char *>(out), sizeof out);
}

ClassDashboard::Session *ClassDashboard::sessionOf(const QByteArray &cookieHeader)
{
    const QByteArray id = cookieValue(cookieHeader, CookieName);
    if (id.size() != 64)
        return nullptr;
    const auto it = m_sessions.find(sessionKey(id));
    if (it == m_sessions.end())
        return nullptr;
    if (it->expiresMs < QDateTime::currentMSecsSinceEpoch()) {
        m_sessions.erase(it);
        return nullptr;
    }
    return &*it;
}

bool ClassDashboard::sameOrigin(const QHttpServerRequest &request) const
{
    // Browsers send Origin on every POST and WebSocket; it must name this server.
    const QByteArray origin = header(request, "Origin");
    if (origin.isEmpty())
        return true;
    return origin == "http://" + header(request, "Host");
}

QHttpServerResponse ClassDashboard::loginPage(const QString &message, int status)
{
    QByteArray html = resource("login.html");
    html.replace("{{message}}", message.toHtmlEscaped().toUtf8());
    return respond("text/html; charset=utf-8", html, QHttpServerResponse::StatusCode(status));
}

QHttpServerResponse ClassDashboard::page(const QHttpServerRequest &request)
{
    const Session *s = sessionOf(header(request, "Cookie"));
    if (!s)
        return loginPage(QString(), 200);
    QByteArray html = resource("dashboard.html");
    html.replace("{{csrf}}", s->csrf); // hex only
    html.replace("{{wsport}}", QByteArray::number(webSocketPort()));
    QHttpServerResponse r = respond("text/html; charset=utf-8", html, QHttpServerResponse::StatusCode::Ok);
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self' ws://*:"
                    + QByteArray::number(webSocketPort()) + "; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    return r;
}

QHttpServerResponse ClassDashboard::logIn(const QHttpServerRequest &request)
{
    if (!sameOrigin(request))
        return loginPage(QStringLiteral("refused: the form came from another site"), 403);
    if (request.body().size() > MaxBodyBytes)
        return loginPage(QStringLiteral("request too large"), 413);
    const QString address = request.remoteAddress().toString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Failures &f = m_failures[address];
    if (f.lockedUntilMs > now) {
        const qint64 wait = (f.lockedUntilMs - now + 999) / 1000;
        return loginPage(QStringLiteral("too many wrong passwords; try again in %1 s").arg(wait), 429);
    }
    QByteArray password = formFields(request.body()).value(QStringLiteral("password")).toUtf8();
    const bool ok = !m_passwordHash.isEmpty() && !password.isEmpty()
                    && crypto_pwhash_str_verify(m_passwordHash.constData(), password.constData(), size_t(password.size())) == 0;
    sodium_memzero(password.data(), size_t(password.size()));
    if (!ok) {
        // 1 s, 2 s, 4 s ... up to a minute, per address; a success clears it.
        f.count = std::min(f.count + 1, 16);
        f.lockedUntilMs = now + std::min(MaxLockMs, 1000LL << (f.count - 1));
        addEvent(QStringLiteral("dashboard: wrong password from ") + address);
        return loginPage(QStringLiteral("wrong password"), 401);
    }
    m_failures.remove(address);
    const QByteArray id = randomHex(32);
    Session s;
    s.csrf = randomHex(32);
    s.expiresMs = now + SessionLifetimeMs;
    m_sessions.insert(sessionKey(id), s);
    addEvent(QStringLiteral("dashboard: instructor logged in from ") + address);
    QHttpServerResponse r = redirect("/");
    r.setHeader("Set-Cookie", QByteArray(CookieName) + '=' + id + "; Path=/; HttpOnly; SameSite=Strict");
    return r;
}

QHttpServerResponse ClassDashboard::logOut(const QHttpServerRequest &request)
{
    const QByteArray id = cookieValue(header(request, "Cookie"), CookieName);
    Session *s = sessionOf(header(request, "Cookie"));
    if (!s || !sameOrigin(request) || !equalSecret(formFields(request.body()).value(QStringLiteral("csrf")).toLatin1(), s->csrf))
        return respond("text/plain", "forbidden", QHttpServerResponse::StatusCode::Forbidden);
    m_sessions.remove(sessionKey(id));
    QHttpServerResponse r = redirect("/");
    r.setHeader("Set-Cookie", QByteArray(CookieName) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    return r;
}

QHttpServerResponse ClassDashboard::action(const QHttpServerRequest &request)
{
    Session *s = sessionOf(header(request, "Cookie"));
    if (!s)
        return jsonResponse({{"ok", false}, {"answer", "log in first"}}, QHttpServerResponse::StatusCode::Unauthorized);
    if (request.body().size() > MaxBodyBytes)
        return jsonResponse({{"ok", false}, {"answer", "request too large"}}, QHttpServerResponse::StatusCode::PayloadTooLarge);
    const QHash<QString, QString> form = formFields(request.body());
    if (!sameOrigin(request) || !equalSecret(form.value(QStringLiteral("csrf")).toLatin1(), s->csrf))
        return jsonResponse({{"ok", false}, {"answer", "missing or wrong CSRF token"}}, QHttpServerResponse::StatusCode::Forbidden);
    const QString answer = runAction(form);
    broadcast();
    return jsonResponse({{"ok", true}, {"answer", answer}});
}

QString ClassDashboard::runAction(const QHash<QString, QString> &form)
{
    static const QStringList actions = {"notice", "urgent", "say", "halt", "resume", "price", "kick"};
    const QString word = form.value(QStringLiteral("action"));
    if (!actions.contains(word))
        return QStringLiteral("unknown action");
    // The target is one word (product, account or adviser); a space in it would shift the arguments.
    const QString target = oneLine(form.value(QStringLiteral("target")), 32);
    const QString text = oneLine(form.value(QStringLiteral("text")), 200);
    if (target.contains(' '))
        return QStringLiteral("the target is one word");
    QString line = word;
    if (word == "notice" || word == "urgent")
        line += ' ' + text;
    else if (word == "say")
        line += ' ' + target + ' ' + text;
    else if (word == "price")
        line += ' ' + target + ' ' + text.section(' ', 0, 0);
    else
        line += ' ' + target;
    const QString answer = m_console.execute(line);
    addEvent(QStringLiteral("dashboard: ") + line + QStringLiteral(" -> ") + answer);
    return answer;
}

QHttpServerResponse ClassDashboard::state(const QHttpServerRequest &request)
{
    if (!sessionOf(header(request, "Cookie")))
        return jsonResponse({{"ok", false}, {"answer", "log in first"}}, QHttpServerResponse::StatusCode::Unauthorized);
    return jsonResponse(snapshot());
}

void ClassDashboard::acceptWebSocket()
{
    while (m_webSockets && m_webSockets->hasPendingConnections()) {
        QWebSocket *ws = m_webSockets->nextPendingConnection();
        const QNetworkRequest req = ws->request();
        // The page that opens the socket is served by the HTTP port of the same host.
        const QByteArray origin = req.rawHeader("Origin");
        const QByteArray host = req.rawHeader("Host");
        const QByteArray hostName = host.left(host.lastIndexOf(':'));
        const bool originOk = origin.isEmpty() || origin == "http://" + hostName + ':' + QByteArray::number(m_port);
        if (!originOk || !sessionOf(req.rawHeader("Cookie"))) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("log in first"));
            ws->deleteLater();
            continue;
        }
        m_sockets << ws;
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            m_sockets.removeOne(ws);
            ws->deleteLater();
        });
        // The page only listens; anything it sends is ignored.
        ws->sendTextMessage(QString::fromUtf8(QJsonDocument(snapshot()).toJson(QJsonDocument::Compact)));
    }
}

void ClassDashboard::broadcast()
{
    const MarketModel &m = m_service.market();
    for (int i = 0; i < m.productCount(); ++i) {
        QList<int> &h = m_priceHistory[m.catalogue().products[i].id];
        h << m.product(i).last;
        while (h.size() > PriceHistoryPoints)
            h.removeFirst();
    }
    if (m_sockets.isEmpty())
        return;
    const QString text = QString::fromUtf8(QJsonDocument(snapshot()).toJson(QJsonDocument::Compact));
    for (QWebSocket *s : std::as_const(m_sockets))
        s->sendTextMessage(text);
}

QJsonObject ClassDashboard::snapshot() const
{
    const ReportLedger ledger(m_service.storage());
    const QStringList online = m_service.loggedInAccounts();
    const EngineBridge *engine = m_service.engine();
    QJsonArray students;
    for (const QString &account : m_service.storage().accountNames()) {
        const auto row = m_service.storage().account(account);
        if (!row || !row->enabled)
            continue;
        const EngineBridge::Money money = engine ? engine->money(account) : EngineBridge::Money{};
        QJsonArray positions;
        int lots = 0;
        for (const OpenPositionRow &p : ledger.openPositions(account)) {
            positions.append(QJsonObject{{"product", p.productId}, {"side", p.side}, {"qty", p.quantity}, {"price", p.fillPrice}});
            lots += p.quantity;
        }
        QJsonArray trades;
        const QList<ClosedTradeRow> closed = ledger.closedToday(account, TradesPerStudent);
        for (const ClosedTradeRow &t : closed)
            trades.append(QJsonObject{{"time", fromDayCount(t.closeTime).toString("HH:mm:ss")},
                                      {"product", t.productId},
                                      {"side", t.side},
                                      {"qty", t.quantity},
                                      {"open", t.openPrice},
                                      {"close", t.closePrice},
                                      {"profit", double(t.profit)}});
        const qint64 todayProfit = money.realisedToday + money.floatingProfit;
        students.append(QJsonObject{{"account", account},
                                    {"name", row->memberName},
                                    {"online", online.contains(account)},
                                    {"balance", double(money.balance + money.floatingProfit)},
                                    {"realised", double(money.realisedToday)},
                                    {"floating", double(money.floatingProfit)},
                                    {"profit", double(todayProfit)},
                                    {"lots", lots},
                                    {"positions", positions},
                                    {"tradeCount", int(closed.size())},
                                    {"trades", trades}});
    }
    QJsonArray products;
    const MarketModel &m = m_service.market();
    for (int i = 0; i < m.productCount(); ++i) {
        const ProductSpec &listed = m.catalogue().products[i];
        const MarketModel::Product &q = m.product(i);
        QJsonArray history;
        for (int v : m_priceHistory.value(listed.id))
            history.append(v);
        const char *phase = q.phase == MarketPhase::Open ? "open" : q.phase == MarketPhase::Break ? "break" : "closed";
        products.append(QJsonObject{{"id", listed.id},
                                    {"name", listed.name},
                                    {"last", q.last},
                                    {"ref", q.ref},
                                    {"bid", q.bid},
                                    {"ask", q.ask},
                                    {"phase", QLatin1String(phase)},
                                    {"halted", listed.tradable != 1},
                                    {"history", history}});
    }
    return QJsonObject{{"clock", m_service.clock().now().toString("yyyy-MM-dd HH:mm:ss")},
                       {"speed", m_service.clock().speed()},
                       {"lesson", m_lessonTitle},
                       {"students", students},
                       {"products", products},
                       {"events", QJsonArray::fromStringList(m_events)}};
}
