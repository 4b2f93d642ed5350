#include "commentary.h"

#include "protocol/records.h"

#include <QRegularExpression>

namespace {
constexpr int BacklogCap = 500;
}

QByteArray NewsItem::record() const
{
    NewsRecordWriter w;
    w.setItemNumber(number).setAdviser(adviser).setCategory(category).setRemark(remark);
    w.setShortText(shortText).setTimeHHMM(hhmm);
    return w.toByteArray();
}

CommentaryFeed::CommentaryFeed(quint32 seed) : m_rng(seed)
{
    m_advisers = {"林老師", "陳分析師", "黃經理", "吳顧問", "劉博士", "周老師"};
    m_script = {
        {3, "台指期 {price:TXF1}，短線量縮整理，留意前高壓力。"},
        {3, "台指期近月目前 {price:TXF1}，多單可設停損於五日線下方。"},
        {2, "大盤量能溫和，電子權值股持穩，盤勢偏多看待。"},
        {2, "外資期貨空單略減，盤勢有機會挑戰前高。"},
        {3, "小台指 {price:MXF1}，散戶多單增加，追價宜謹慎。"},
        {1, "選擇權最大未平倉集中在整數關卡，短線區間操作。"},
        {4, "半導體族群領漲，電子期 {price:EXF1} 表現強於大盤。"},
        {4, "金融股走勢疲弱，留意殖利率變化。"},
        {3, "黃金 {price:GC1}，避險買盤進駐，回檔可偏多操作。"},
        {3, "小那斯達克 {price:NQ1}，科技股財報前夕波動加大。"},
        {3, "恆生指數 {price:HSI1}，港股午後走勢牽動亞洲盤。"},
        {2, "尾盤注意結算效應，部位不宜過大。"},
        {1, "週選擇權權利金偏高，賣方策略較有利。"},
        {2, "美元指數走弱，資金回流亞洲市場。"},
    };
}

NewsItem CommentaryFeed::next(uint16_t hhmm, const PriceResolver &resolve)
{
    std::uniform_int_distribution<int> pickAdviser(0, int(m_advisers.size()) - 1);
    std::uniform_int_distribution<int> pickLine(0, int(m_script.size()) - 1);
    const Line &line = m_script[pickLine(m_rng)];
    QString text = line.text;
    static const QRegularExpression field(QStringLiteral("\\{(price|name):([A-Za-z0-9]+)\\}"));
    // Replace from the end so earlier offsets stay valid.
    QList<QRegularExpressionMatch> matches;
    for (auto it = field.globalMatch(text); it.hasNext();)
        matches.prepend(it.next());
    for (const QRegularExpressionMatch &m : matches) {
        const QString value = resolve ? resolve(m.captured(1), m.captured(2)) : QString();
        text.replace(m.capturedStart(), m.capturedLength(), value.isEmpty() ? QStringLiteral("-") : value);
    }
    return add(m_advisers[pickAdviser(m_rng)], line.category, text, hhmm);
}

NewsItem CommentaryFeed::add(const QString &adviser, uint8_t category, const QString &remark, uint16_t hhmm)
{
    NewsItem item;
    item.number = ++m_number;
    item.adviser = adviser;
    item.category = category;
    item.remark = remark;
    item.hhmm = hhmm;
    if (m_backlog.size() >= BacklogCap)
        m_backlog.removeFirst();
    m_backlog << item;
    return item;
}

void CommentaryFeed::clear()
{
    m_backlog.clear();
}
