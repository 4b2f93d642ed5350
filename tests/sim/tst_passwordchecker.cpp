// The worker's own Argon2id verifier must agree with libsodium's on every stored string.
#include "passwordchecker.h"

#include <QTest>

#include <sodium.h>

class TestPasswordChecker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void agreesWithLibsodium_data();
    void agreesWithLibsodium();
    void malformedStringsAreRefused_data();
    void malformedStringsAreRefused();
    void workAreaFollowsTheCost();
    void checksOnManyWorkers();
};

namespace {

QByteArray argon2idHash(const QByteArray &password, unsigned long long ops, size_t mem)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.constData(), size_t(password.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QByteArray(out);
}

QByteArray argon2iHash(const QByteArray &password)
{
    char out[crypto_pwhash_argon2i_STRBYTES];
    if (crypto_pwhash_argon2i_str(out, password.constData(), size_t(password.size()), crypto_pwhash_argon2i_OPSLIMIT_MIN + 2,
                                  crypto_pwhash_argon2i_MEMLIMIT_MIN)
        != 0)
        return {};
    return QByteArray(out);
}

} // namespace

void TestPasswordChecker::agreesWithLibsodium_data()
{
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<QByteArray>("candidate");
    QTest::addColumn<bool>("inWorkArea");

    const QByteArray pw = "s3cret-密碼";
    const QByteArray minHash = argon2idHash(pw, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    const QByteArray interactive = argon2idHash(pw, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const QByteArray empty = argon2idHash("", crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    const QByteArray oldAlg = argon2iHash(pw);
    QVERIFY(!minHash.isEmpty() && !interactive.isEmpty() && !empty.isEmpty() && !oldAlg.isEmpty());
    QVERIFY(minHash.startsWith("$argon2id$v=19$m=8,t=1,p=1$"));
    QVERIFY(interactive.startsWith("$argon2id$v=19$m=65536,t=2,p=1$"));

    QTest::newRow("min, right") << minHash << pw << true;
    QTest::newRow("min, wrong") << minHash << QByteArray("s3cret-密碼!") << true;
    QTest::newRow("min, prefix of the password") << minHash << pw.left(pw.size() - 1) << true;
    QTest::newRow("interactive, right") << interactive << pw << true;
    QTest::newRow("interactive, wrong") << interactive << QByteArray("S3cret-密碼") << true;
    QTest::newRow("empty password, right") << empty << QByteArray() << true;
    QTest::newRow("empty password, wrong") << empty << QByteArray("x") << true;
    // Not handled by the reused area: libsodium decides.
    QTest::newRow("argon2i, right") << oldAlg << pw << false;
    QTest::newRow("argon2i, wrong") << oldAlg << QByteArray("nope") << false;
    QByteArray tampered = interactive;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    QTest::newRow("digest changed") << tampered << pw << true;
    QByteArray otherSalt = minHash;
    const int saltAt = otherSalt.indexOf("p=1$") + 4;
    otherSalt[saltAt] = otherSalt[saltAt] == 'A' ? 'B' : 'A';
    QTest::newRow("salt changed") << otherSalt << pw << true;
}

void TestPasswordChecker::agreesWithLibsodium()
{
    QFETCH(QByteArray, hash);
    QFETCH(QByteArray, candidate);
    QFETCH(bool, inWorkArea);
    const bool expected = crypto_pwhash_str_verify(hash.constData(), candidate.constData(), size_t(candidate.size())) == 0;
    QCOMPARE(PasswordChecker::verifyNow(hash, candidate), expected);
    // Argon2id strings must take the fast path, or a storm falls back to the slow one.
    const std::optional<bool> fast = PasswordChecker::verifyWithReusedMemory(hash, candidate);
    QCOMPARE(fast.has_value(), inWorkArea);
    if (fast)
        QCOMPARE(*fast, expected);
}

void TestPasswordChecker::malformedStringsAreRefused_data()
{
    QTest::addColumn<QByteArray>("hash");
    const QByteArray good = argon2idHash("pw", crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    QVERIFY(!good.isEmpty());
    const int digestAt = good.lastIndexOf('$');
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated digest") << good.left(good.size() - 10);
    QTest::newRow("no digest") << good.left(digestAt);
    QTest::newRow("trailing text") << good + "$x";
    QTest::newRow("bad base64") << QByteArray(good).replace(digestAt + 2, 1, "*");
    QTest::newRow("padded base64") << good + "=";
    QTest::newRow("old version") << QByteArray(good).replace("v=19", "v=16");
    QTest::newRow("no lanes") << QByteArray(good).replace("p=1", "p=0");
    QTest::newRow("no passes") << QByteArray(good).replace("t=1", "t=0");
    QTest::newRow("memory below the lanes") << QByteArray(good).replace("m=8,", "m=1,");
    QTest::newRow("number overflows") << QByteArray(good).replace("m=8,", "m=99999999999999999999,");
    QTest::newRow("negative memory") << QByteArray(good).replace("m=8,", "m=-8,");
    QTest::newRow("short salt") << QByteArray("$argon2id$v=19$m=8,t=1,p=1$YWJj$") + good.mid(digestAt + 1);
    QTest::newRow("not a hash") << QByteArray("plain-password");
}

void TestPasswordChecker::malformedStringsAreRefused()
{
    QFETCH(QByteArray, hash);
    QVERIFY(!PasswordChecker::verifyNow(hash, "pw"));
}

void TestPasswordChecker::workAreaFollowsTheCost()
{
    // One thread checks a large, a small and the large cost again: the kept area must serve
    // each size (and never hand a smaller area to a larger check).
    const QByteArray pw = "again";
    const QByteArray big = argon2idHash(pw, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const QByteArray small = argon2idHash(pw, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    const QByteArray bigger = argon2idHash(pw, 1, 2 * size_t(crypto_pwhash_MEMLIMIT_INTERACTIVE));
    const QList<QByteArray> order{small, big, small, bigger, big};
    for (const QByteArray &h : order) {
        QVERIFY(PasswordChecker::verifyNow(h, pw));
        QVERIFY(!PasswordChecker::verifyNow(h, "wrong"));
    }
}

void TestPasswordChecker::checksOnManyWorkers()
{
    // Every worker keeps its own area: parallel checks of right and wrong passwords never mix.
    const QByteArray a = argon2idHash("alpha", crypto_pwhash_OPSLIMIT_MIN, 4 * size_t(1024 * 1024));
    const QByteArray b = argon2idHash("beta", crypto_pwhash_OPSLIMIT_MIN, 4 * size_t(1024 * 1024));
    PasswordChecker checker(4);
    int answered = 0, right = 0;
    const int rounds = 24;
    for (int i = 0; i < rounds; ++i) {
        const bool useA = i % 2 == 0;
        const QByteArray candidate = i % 3 == 0 ? QByteArray("gamma") : (useA ? QByteArray("alpha") : QByteArray("beta"));
        const bool expected = i % 3 != 0;
        checker.verify(useA ? a : b, candidate, [&, expected](bool ok) {
            ++answered;
            if (ok == expected)
                ++right;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, rounds, 60000);
    QCOMPARE(right, rounds);
    QVERIFY(checker.peakInProgress() >= 1);
    QVERIFY(checker.peakInProgress() <= 4);
}

QTEST_GUILESS_MAIN(TestPasswordChecker)
#include "tst_passwordchecker.moc"
