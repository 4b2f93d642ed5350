// The operation log at the size that needed 167 clicks: sorting every record by a column,
// filling one page, and the CSV export of all of them.

#include "info/gridrows.h"
#include "info/historyfill.h"
#include "info/historyquery.h"
#include "protocol/recordstore.h"
#include "ui/cellgrid.h"

#include <benchmark/benchmark.h>

namespace {

void makeLog(Store<OperationLogRecord> &s, int n)
{
    for (int i = 0; i < n; ++i) {
        OperationLogRecordWriter w;
        w.setNumber(n - i)
            .setOperation(QStringLiteral("委託下單：台指期 2701 多 %1口 市價，單號 %2").arg(i % 9 + 1).arg(100000 + i))
            .setSourceAddress(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250))
            .setTime(45432.0 + i / 5000.0);
        s.append(w.toByteArray());
    }
}

QStringList keysOf(const Store<OperationLogRecord> &s, int column)
{
    QStringList keys;
    for (int i = 0; i < s.count(); ++i)
        keys << logRecordTexts(s.at(i)).at(column);
    return keys;
}

void BM_SortLog(benchmark::State &state)
{
    Store<OperationLogRecord> s;
    makeLog(s, int(state.range(0)));
    const QStringList keys = keysOf(s, int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sortOrder(keys, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// column 0 numbers, 1 texts (collation), 2 date-times
BENCHMARK(BM_SortLog)->Args({5000, 0})->Args({5000, 1})->Args({5000, 2})->Unit(benchmark::kMillisecond);

void BM_FillLogPage(benchmark::State &state)
{
    Store<OperationLogRecord> s;
    makeLog(s, 5000);
    CellModel m;
    const int rows = int(state.range(0));
    int page = 1;
    for (auto _ : state) {
        fillLogPage(m, s, page, rows);
        page = page % logPageCount(s.count(), rows) + 1;
    }
}
BENCHMARK(BM_FillLogPage)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ExportLog(benchmark::State &state)
{
    Store<OperationLogRecord> s;
    makeLog(s, 5000);
    QList<QStringList> rows{logHeaders()};
    for (int i = 0; i < s.count(); ++i)
        rows << logRecordTexts(s.at(i));
    const CsvEncoding enc = state.range(0) ? CsvEncoding::Utf8 : CsvEncoding::Big5;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray b = csvBytes(rows, enc);
        bytes += b.size();
        benchmark::DoNotOptimize(b.constData());
    }
    state.SetBytesProcessed(bytes);
}
// 0 Big5, 1 UTF-8
BENCHMARK(BM_ExportLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
