#include "instructorconsole.h"

#include "simservice.h"

#include <QStringList>

namespace {

const char *HelpText =
    "commands:\n"
    "  who                          accounts logged in\n"
    "  clock                        the market clock\n"
    "  notice TEXT | urgent TEXT    publish a notice (urgent ones pop up)\n"
    "  say ADVISER TEXT             publish a commentary remark\n"
    "  kick ACCOUNT                 end an account's session\n"
    "  price PRODUCT PRICE          trade a product at a price\n"
    "  halt PRODUCT | resume PRODUCT  stop or restart trading of a product\n"
    "  settle                       run the daily settlement now\n"
    "  topup ACCOUNT AMOUNT         add money to an account\n"
    "  products                     the product list with last prices";

} // namespace

QString InstructorConsole::execute(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString cmd = trimmed.section(' ', 0, 0).toLower();
    const QString rest = trimmed.section(' ', 1).trimmed();
    const QStringList args = rest.split(' ', Qt::SkipEmptyParts);

    if (cmd == "help" || cmd == "?")
        return QString::fromLatin1(HelpText) + m_extensionHelp;
    if (cmd == "who") {
        const QStringList who = m_service.loggedInAccounts();
        return who.isEmpty() ? QStringLiteral("nobody is logged in") : who.join(' ');
    }
    if (cmd == "clock")
        return m_service.clock().now().toString("yyyy-MM-dd HH:mm:ss ddd") + QStringLiteral(" (x%1)").arg(m_service.clock().speed());
    if (cmd == "notice" || cmd == "urgent") {
        if (rest.isEmpty())
            return "usage: notice TEXT";
        return m_service.pushNotice(rest, cmd == "urgent") ? QStringLiteral("notice published") : QStringLiteral("the notice could not be stored");
    }
    if (cmd == "say") {
        if (args.size() < 2)
            return "usage: say ADVISER TEXT";
        m_service.pushCommentary(args[0], 2, rest.section(' ', 1).trimmed());
        return "remark published";
    }
    if (cmd == "kick") {
        if (args.size() != 1)
            return "usage: kick ACCOUNT";
        return m_service.kickAccount(args[0]) ? QStringLiteral("kicked") : QStringLiteral("not logged in: ") + args[0];
    }
    if (cmd == "price") {
        bool ok = false;
        const int price = args.size() == 2 ? args[1].toInt(&ok) : 0;
        if (!ok || price <= 0)
            return "usage: price PRODUCT PRICE";
        return m_service.setPrice(args[0], price) ? QStringLiteral("traded") : QStringLiteral("unknown product: ") + args[0];
    }
    if (cmd == "halt" || cmd == "resume") {
        if (args.size() != 1)
            return "usage: halt PRODUCT";
        const bool on = cmd == "resume";
        return m_service.setProductFlags(args[0], on, on) ? QStringLiteral("done") : QStringLiteral("unknown product: ") + args[0];
    }
    if (cmd == "settle")
        return m_service.runSettlement() ? QStringLiteral("settlement done") : QStringLiteral("no order engine in this build");
    if (cmd == "topup") {
        bool ok = false;
        const int amount = args.size() == 2 ? args[1].toInt(&ok) : 0;
        if (!ok || amount <= 0)
            return "usage: topup ACCOUNT AMOUNT";
        return m_service.addTopUp(args[0], amount) ? QStringLiteral("top-up added") : QStringLiteral("top-up refused (unknown account?)");
    }
    if (cmd == "products") {
        QStringList out;
        const MarketModel &m = m_service.market();
        for (int i = 0; i < m.productCount(); ++i) {
            const ProductSpec &p = m.catalogue().products[i];
            const MarketModel::Product &q = m.product(i);
            const char *phase = q.phase == MarketPhase::Open ? "open" : q.phase == MarketPhase::Break ? "break" : "closed";
            out << QStringLiteral("%1 %2 %3 last %4 ref %5 %6%7")
                       .arg(p.id, -6)
                       .arg(p.classCode, -5)
                       .arg(p.name, -12)
                       .arg(q.last)
                       .arg(q.ref)
                       .arg(QLatin1String(phase))
                       .arg(p.tradable ? "" : " halted");
        }
        return out.join('\n');
    }
    if (m_extension)
        if (const std::optional<QString> answer = m_extension(cmd, rest))
            return *answer;
    return QStringLiteral("unknown command \"%1\"; try help").arg(cmd);
}

void InstructorConsole::setExtension(Extension extension, const QString &helpLines)
{
    m_extension = std::move(extension);
    m_extensionHelp = helpLines.isEmpty() ? QString() : '\n' + helpLines;
}
