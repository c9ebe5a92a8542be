/*
 * Checks box storage end to end: the bytes of a frame, what survives a reopen, recovery from
 * damaged files, compaction, locking and automatic keys. A typical test opens the "clients" box in
 * a temporary folder, changes it, then reads the raw file or opens it again through a new store.
 * An open box is locked, so the first store must be destroyed or its box closed before the next
 * opener gets in; the inner braces in the tests do this. Several tests read the file while its box
 * is open and so rely on a change having reached the file when the call returns. The program also
 * plays the second process of the locking test, chosen by an environment variable in main.
 */
#include "invoices/client.h"
#include "invoices/client_adapters.h"
#include "storage/box_frame.h"
#include "storage/record_store.h"
#include "support/client_samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstdio>
#include <iostream>
#include <string>

// Readable failure output for key comparisons.
char* toString(const BoxKey& key)
{
    // QTest frees the returned text with delete[], which matches qstrdup. The copy is made before
    // the temporary behind qPrintable goes away. The overload must stay in the namespace of
    // BoxKey, outside the anonymous one below, for QCOMPARE to find it.
    return qstrdup(qPrintable(key.describe()));
}

namespace
{
// When set, the test program acts as a second process that tries to open the
// "clients" box in that folder (see childMain).
const char* const ChildDirVar = "LIRENZA_TEST_BOX_CHILD_DIR";
// Differs from 0 (box opened) and 1 (any other failure), so the parent can tell a refused lock
// from a broken child.
constexpr int ChildLockedExit = 3;

// Returns a store that is ready for openBox, with the client adapters registered before any box is
// opened. Passing false gives a store that cannot read client records, which unreadableValueIsKept
// needs.
std::unique_ptr<RecordStore> makeStore(const QString& dir, bool withAdapters = true)
{
    auto store = std::make_unique<RecordStore>();
    store->init(dir);
    if (withAdapters)
        registerClientAdapters(*store);
    return store;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file, so
// tests that care about the difference check QFile::exists as well.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. QVERIFY and QCOMPARE leave a function with a plain return when they
// fail, so this helper has to return void, and the caller carries on after a failed write that is
// already recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The keys of the frames in a box file, in file order.
QList<BoxKey> frameKeys(const QByteArray& data)
{
    QList<BoxKey> keys;
    qsizetype pos = 0;
    while (pos < data.size()) {
        // Parsing stops at the first frame that does not hold, so a damaged file gives a shorter
        // list and not an error.
        const auto frame = BoxFrame::parse(data, pos, nullptr);
        if (!frame)
            break;
        keys.append(frame->key);
        // The frame length counts its own four bytes and the check sum, so adding it lands exactly
        // on the next frame.
        pos += frame->length;
    }
    return keys;
}

// Body of the second process. It reports over standard output and the exit code: "opened N" once
// it has the box, or the error text with ChildLockedExit when the box is in use.
int childMain()
{
    const QString dir = qEnvironmentVariable(ChildDirVar);
    auto store = makeStore(dir);
    try {
        Box& box = store->openBox(QStringLiteral("clients"));
        std::printf("opened %d\n", box.length());
        // Standard output is a pipe here and therefore buffered. Without the flush the parent
        // would wait for a line that stays in this process while it blocks on input below.
        std::fflush(stdout);
        // Hold the box until the parent closes our input (or kills us).
        std::string line;
        std::getline(std::cin, line);
        return 0;
    } catch (const BoxLockedError& e) {
        std::printf("%s\n", e.what());
        return ChildLockedExit;
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
} // namespace

// QTest runs the private slots in the order declared and calls a test once per row of the slot
// with the same name plus _data. Tests that touch files make their own temporary folder, so none
// depends on what an earlier one left behind.
class TestRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void checksumVectors_data();
    void checksumVectors();
    void frameLayout_data();
    void frameLayout();
    void roundTripThroughFile();
    void badTailIsTruncated_data();
    void badTailIsTruncated();
    void damagedFrameInTheMiddle_data();
    void damagedFrameInTheMiddle();
    void unreadableValueIsKept();
    void compaction_data();
    void compaction();
    void compactionFileRecovery_data();
    void compactionFileRecovery();
    void secondOpenerInProcess();
    void secondOpenerProcess();
    void automaticKeys();
};

// Published CRC-32 values, the variant also used by zip and PNG. The u suffix matters: a row value
// must have exactly the column's type, quint32.
void TestRecordStore::checksumVectors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("empty") << QByteArray() << 0x00000000u;
    QTest::newRow("a") << QByteArray("a") << 0xe8b7be43u;
    QTest::newRow("abc") << QByteArray("abc") << 0x352441c2u;
    QTest::newRow("digits") << QByteArray("123456789") << 0xcbf43926u;
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414fa339u;
}

// Covers the check sum alone, so that a failure here explains failures in the frame tests, whose
// expected bytes end in it.
void TestRecordStore::checksumVectors()
{
    QFETCH(QByteArray, input);
    QFETCH(quint32, expected);
    QCOMPARE(BoxFrame::checksum(input), expected);
}

// Pins the file format byte by byte; a changed row means that existing box files no longer read
// the same. In the first row the length 0x15 is 21: 4 length, 1 key kind, 4 key, 1 value kind, 4
// text size, 3 text and 4 CRC bytes.
void TestRecordStore::frameLayout_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("expected");
    // length | key | value | CRC-32, little-endian throughout
    QTest::newRow("int key, text") << "text"
                                   << QByteArray::fromHex("15000000"
                                                          "00"
                                                          "00000000"
                                                          "04"
                                                          "03000000"
                                                          "616263"
                                                          "fb08d755");
    // A text key is stored as kind 01, a one-byte size and the text. The total is 4 + 3 + 2 + 4 =
    // 13, or 0x0d.
    QTest::newRow("text key, bool") << "bool"
                                    << QByteArray::fromHex("0d000000"
                                                           "01"
                                                           "01"
                                                           "6b"
                                                           "0301"
                                                           "b8fa328a");
    // Integers have no form of their own in the file: 5 is written as the double 5.0,
    // 0x4014000000000000 with its lowest byte first. That makes 4 + 5 + 9 + 4 = 22 bytes, or 0x16.
    QTest::newRow("integer as double") << "int"
                                       << QByteArray::fromHex("16000000"
                                                              "00"
                                                              "01000000"
                                                              "01"
                                                              "0000000000001440"
                                                              "d3745bd5");
    // The value takes 12 bytes and ends with the text field "ACME" in the same form as a plain
    // text value: 04, a four-byte size, then the bytes. With 4 + 5 before it and the CRC after it
    // the frame has 25 bytes, or 0x19.
    QTest::newRow("record Anagrafica") << "record"
                                       << QByteArray::fromHex("19000000"
                                                              "00"
                                                              "02000000"
                                                              "23"
                                                              "01"
                                                              "00"
                                                              "04"
                                                              "04000000"
                                                              "41434d45"
                                                              "4479fa52");
    // The key size counts UTF-8 bytes and not characters: "è" is one character but is stored with
    // size 02. The null value still takes one byte, 00, which sets it apart from a deletion.
    QTest::newRow("UTF-8 text key, null") << "null"
                                          << QByteArray::fromHex("0d000000"
                                                                 "01"
                                                                 "02"
                                                                 "c3a8"
                                                                 "00"
                                                                 "3a0c1875");
    // A deletion is a frame with a key and no value bytes at all: 4 + 5 + 4 = 13. It is appended
    // like any other change, and the earlier frame of the key stays in the file.
    QTest::newRow("deletion") << "delete"
                              << QByteArray::fromHex("0d000000"
                                                     "00"
                                                     "07000000"
                                                     "40cb918a");
}

// Makes one change per row in a new box and compares the file as hex, so that a mismatch is
// readable in the test output.
void TestRecordStore::frameLayout()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    // A new box file is empty, so zero means that the whole file is compared. The deletion row has
    // to store key 7 first and moves this past that frame, leaving just the deletion to compare.
    qsizetype before = 0;
    if (op == "text") {
        box.put(0u, QStringLiteral("abc"));
    } else if (op == "bool") {
        box.put(QStringLiteral("k"), true);
    } else if (op == "int") {
        box.put(1u, 5);
    } else if (op == "record") {
        box.put(2u, RecordValue::record(Anagrafica{QStringLiteral("ACME")}));
    } else if (op == "null") {
        box.put(QStringLiteral("è"), RecordValue());
    } else {
        box.put(7u, QStringLiteral("x"));
        before = readFile(box.filePath()).size();
        box.remove(7u);
    }
    QCOMPARE(readFile(box.filePath()).mid(before).toHex(), expected.toHex());
}

// Writes one value of each supported kind, then reads them all back through a second store, so the
// values must come from the file and not from memory.
void TestRecordStore::roundTripThroughFile()
{
    QTemporaryDir dir;
    const Client full = sampleFullClient();
    const Client minimal = sampleMinimalClient();
    const DatiAnagrafici dati = *full.datiAnagrafici;
    const Sede sede = *full.sede;
    {
        auto store = makeStore(dir.path());
        Box& box = store->openBox(QStringLiteral("clients"));
        QSignalSpy changed(&box, &Box::changed);
        QCOMPARE(box.add(RecordValue::record(full)), 0u);
        QCOMPARE(box.add(RecordValue::record(minimal)), 1u);
        box.put(QStringLiteral("dati"), RecordValue::record(dati));
        box.put(QStringLiteral("id"), RecordValue::record(dati.idFiscaleIVA));
        box.put(QStringLiteral("anagrafica"), RecordValue::record(dati.anagrafica));
        box.put(QStringLiteral("sede"), RecordValue::record(sede));
        box.put(QStringLiteral("double"), 2.5);
        box.put(QStringLiteral("int"), qint64(-42));
        box.put(QStringLiteral("false"), false);
        box.put(QStringLiteral("null"), RecordValue());
        box.remove(QStringLiteral("missing")); // no frame, no notification
        // Two adds and eight puts make ten; removing a missing key adds nothing to the count.
        QCOMPARE(changed.count(), 10);
    }
    // The first store went out of scope at the brace above and released the box. Opening it
    // earlier would throw BoxLockedError.
    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    QCOMPARE(box.length(), 10);
    QCOMPARE(*box.get(0u)->recordAs<Client>(), full);
    QCOMPARE(*box.get(1u)->recordAs<Client>(), minimal);
    QVERIFY(!box.get(1u)->recordAs<Client>()->datiAnagrafici);
    QCOMPARE(box.get(0u)->object().typeId, 0);
    QCOMPARE(*box.get(QStringLiteral("dati"))->recordAs<DatiAnagrafici>(), dati);
    QCOMPARE(*box.get(QStringLiteral("id"))->recordAs<IdFiscaleIVA>(), dati.idFiscaleIVA);
    QCOMPARE(*box.get(QStringLiteral("anagrafica"))->recordAs<Anagrafica>(), dati.anagrafica);
    QCOMPARE(*box.get(QStringLiteral("sede"))->recordAs<Sede>(), sede);
    QCOMPARE(box.get(QStringLiteral("sede"))->object().typeId, 4);
    QCOMPARE(box.get(QStringLiteral("double"))->toDouble(), 2.5);
    // The number went to the file as a double. -42 is exact in that form, so toInt gives back the
    // same integer.
    QCOMPARE(box.get(QStringLiteral("int"))->toInt(), qint64(-42));
    QVERIFY(box.get(QStringLiteral("false"))->isBool() && !box.get(QStringLiteral("false"))->toBool());
    // A stored null and a missing key differ: the first gives a value that is null, the second
    // gives no value at all.
    QVERIFY(box.get(QStringLiteral("null"))->isNull());
    QVERIFY(!box.get(QStringLiteral("missing")));
    // Store order: integer keys ascending, then text keys ascending.
    const QList<BoxKey> keys = box.keys();
    QCOMPARE(keys.first(), BoxKey(0u));
    QCOMPARE(keys[1], BoxKey(1u));
    QCOMPARE(keys[2], BoxKey("anagrafica"));
    QCOMPARE(keys.last(), BoxKey("sede"));
}

// Four ways the end of a file can be bad, each with the part of the warning that names it. The
// text is matched literally, so rewording a message in the store breaks these rows.
void TestRecordStore::badTailIsTruncated_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("bad checksum") << "flip"
                                  << "somma di controllo errata";
    QTest::newRow("runs past the end") << "cut"
                                       << "supera la fine del file";
    QTest::newRow("length below 8") << "short"
                                    << "inferiore a 8";
    QTest::newRow("partial length field") << "stub"
                                          << "frame incompleto";
}

// Damages whatever follows the last good frame and expects opening to warn, cut the file back to
// that point and keep the two clients.
void TestRecordStore::badTailIsTruncated()
{
    QFETCH(QString, damage);
    QFETCH(QString, diagnostic);
    QTemporaryDir dir;
    qsizetype goodEnd = 0;
    QString path;
    {
        auto store = makeStore(dir.path());
        Box& box = store->openBox(QStringLiteral("clients"));
        box.add(RecordValue::record(sampleFullClient()));
        box.add(RecordValue::record(sampleMinimalClient()));
        path = box.filePath();
        goodEnd = readFile(path).size();
        if (damage == "flip" || damage == "cut")
            box.add(QStringLiteral("third"));
    }
    // In "flip" and "cut" the tail is the 23-byte frame of "third". Byte 12 lies in its text size,
    // so the frame length still holds and the check sum fails; chopping 3 bytes leaves 20 where
    // the length says 23. "short" appends a length of 7, below the 8 bytes that length and CRC
    // need alone. The last case appends two bytes of a four-byte length.
    QByteArray bytes = readFile(path);
    if (damage == "flip")
        bytes[goodEnd + 12] = char(bytes[goodEnd + 12] ^ 0x20);
    else if (damage == "cut")
        bytes.chop(3);
    else if (damage == "short")
        bytes.append(QByteArray::fromHex("07000000aabbccdd"));
    else
        bytes.append(QByteArray::fromHex("1500"));
    writeFile(path, bytes);

    // Must come before the box is opened, since it announces a warning still to come. QTest also
    // fails the test when the announced message does not appear, so this checks both the reason
    // and the offset.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QRegularExpression::escape(diagnostic) + QStringLiteral(".*offset %1").arg(goodEnd)));
    {
        auto store = makeStore(dir.path());
        Box& box = store->openBox(QStringLiteral("clients"));
        QCOMPARE(box.length(), 2);
        // The file is already shorter once openBox returns, before anything new is written.
        QCOMPARE(readFile(path).size(), goodEnd);
        QCOMPARE(*box.get(1u)->recordAs<Client>(), sampleMinimalClient());
        // New frames continue from the last good one.
        QCOMPARE(box.add(QStringLiteral("after")), 2u);
    }
    // A second opening shows that the new frame was placed right after the good ones: leftover
    // bytes in between would break the reading of key 2.
    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    QCOMPARE(box.length(), 3);
    QCOMPARE(box.get(2u)->toText(), QStringLiteral("after"));
    QCOMPARE(*box.get(0u)->recordAs<Client>(), sampleFullClient());
}

// The start offsets of the frames of a box file.
static QList<qsizetype> frameOffsets(const QByteArray& data)
{
    QList<qsizetype> offsets;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const auto frame = BoxFrame::parse(data, pos, nullptr);
        if (!frame)
            break;
        // Records the start before moving on, so offsets.at(f) is the first byte of the length
        // field of frame f.
        offsets.append(pos);
        pos += frame->length;
    }
    return offsets;
}

// The frame numbers follow the writing order in the test: 0 to 9 add the clients, 10 changes
// client 0 and 11 removes client 1. The damaged ones are all even and so hold full clients.
void TestRecordStore::damagedFrameInTheMiddle_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QList<int>>("frames"); // which frames (file order) are damaged
    QTest::newRow("a flipped value byte") << "flip" << QList<int>{2};
    QTest::newRow("length beyond the end") << "long" << QList<int>{2};
    QTest::newRow("length below 8") << "short" << QList<int>{2};
    QTest::newRow("two damaged frames") << "flip" << QList<int>{2, 6};
    QTest::newRow("the first frame") << "flip" << QList<int>{0};
}

// Ten clients, then a change of client 0 and the removal of client 1. One
// frame in the middle is damaged: the file is copied aside first, and every
// frame after the damage whose check sum holds is still read, in order.
void TestRecordStore::damagedFrameInTheMiddle()
{
    QFETCH(QString, damage);
    QFETCH(QList<int>, frames);
    QTemporaryDir dir;
    QString path;
    {
        auto store = makeStore(dir.path());
        Box& box = store->openBox(QStringLiteral("clients"));
        for (int i = 0; i < 10; ++i)
            box.add(RecordValue::record(i % 2 ? sampleMinimalClient() : sampleFullClient()));
        box.put(0u, QStringLiteral("changed"));
        box.remove(1u);
        path = box.filePath();
    }
    QByteArray bytes = readFile(path);
    const QList<qsizetype> offsets = frameOffsets(bytes);
    // Ten adds, one change and one removal. A compaction along the way would give another count
    // and make the frame numbers in the rows meaningless.
    QCOMPARE(offsets.size(), 12);
    // A flip at byte 20 lies beyond the length and the key, so the frame still ends where it says
    // and just its check sum fails. The other two kinds overwrite the length itself, with a huge
    // value or with 3, so the start of the next frame can no longer be taken from it.
    for (int f : frames) {
        const qsizetype at = offsets.at(f);
        if (damage == QLatin1String("flip"))
            bytes[at + 20] = char(bytes[at + 20] ^ 0x04);
        else
            qToLittleEndian(quint32(damage == QLatin1String("long") ? 0x7fffffff : 3), bytes.data() + at);
    }
    writeFile(path, bytes);

    {
        auto store = makeStore(dir.path());
        Box& box = store->openBox(QStringLiteral("clients"));
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("clients.box.danneggiato-*")});
        QCOMPARE(copies.size(), 1);
        // The copy must hold the damaged bytes exactly as they were before the repair.
        QCOMPARE(readFile(dir.filePath(copies.first())), bytes);

        // Frame f (f < 10) added client f; the damaged ones are lost, all
        // others hold. Client 0 comes back through its later change.
        QList<quint32> expected;
        // With frame 2 damaged this gives 0 and 3 to 9. Client 1 is left out in every row because
        // frame 11 removed it, and client 0 stays even when frame 0 is lost.
        for (quint32 k = 0; k < 10; ++k)
            if (k == 0 || (!frames.contains(int(k)) && k != 1))
                expected.append(k);
        QList<BoxKey> keys;
        for (quint32 k : expected)
            keys.append(k);
        QCOMPARE(box.keys(), keys);
        QCOMPARE(box.get(0u)->toText(), QStringLiteral("changed"));
        for (quint32 k : expected)
            if (k != 0)
                QCOMPARE(*box.get(k)->recordAs<Client>(), k % 2 ? sampleMinimalClient() : sampleFullClient());
        // The highest key still read is 9, so numbering goes on at 10 and does not fill the gaps
        // left by lost clients.
        QCOMPARE(box.add(QStringLiteral("after")), 10u);
    }
    // The repaired file reads cleanly: no second copy, nothing lost.
    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("clients.box.danneggiato-*")}).size(), 1);
    QCOMPARE(box.get(10u)->toText(), QStringLiteral("after"));
    QCOMPARE(box.get(0u)->toText(), QStringLiteral("changed"));
    // The removal has to outlast the damage and the repair: with frame 11 lost and frame 1 kept,
    // client 1 would come back.
    QVERIFY(!box.containsKey(1u));
}

void TestRecordStore::unreadableValueIsKept()
{
    // A store without the client adapters cannot read client records: the
    // frames must survive (compaction included) and fail only when read.
    QTemporaryDir dir;
    {
        auto store = makeStore(dir.path());
        store->openBox(QStringLiteral("clients")).add(RecordValue::record(sampleFullClient()));
    }
    {
        auto store = makeStore(dir.path(), false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("chiave 0 non leggibile")));
        Box& box = store->openBox(QStringLiteral("clients"));
        QCOMPARE(box.length(), 1);
        // The entry counts towards length, yet reading it throws, and so does values() because it
        // includes that entry.
        QVERIFY_THROWS_EXCEPTION(AppError, box.get(0u));
        QVERIFY_THROWS_EXCEPTION(AppError, box.values());
        // Gives the box a readable entry next to the unreadable one, so that compaction has to
        // carry both into the new file.
        box.put(QStringLiteral("other"), 1);
        box.compact();
        QCOMPARE(box.get(QStringLiteral("other"))->toInt(), qint64(1));
    }
    auto store = makeStore(dir.path());
    // Reading the client again through a store with adapters proves that its bytes passed through
    // compaction unchanged.
    QCOMPARE(*store->openBox(QStringLiteral("clients")).get(0u)->recordAs<Client>(), sampleFullClient());
}

// Each row gives the number of changes just below the limit; the test then makes one more. That is
// the 61st dead frame for one entry, the 76th for 500 entries, and 62 dead frames after the 31st
// deletion.
void TestRecordStore::compaction_data()
{
    QTest::addColumn<int>("live");
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<int>("quietChanges"); // changes that must not compact yet
    // More than 60 dead frames is the floor...
    QTest::newRow("one entry rewritten") << 1 << false << 60;
    // ...and above it they must exceed 15 % of the live entries (75 of 500).
    QTest::newRow("15 % of 500") << 500 << false << 75;
    // A delete leaves two dead frames: the old value and the deletion frame.
    QTest::newRow("deletions") << 100 << true << 30;
}

// Makes changes up to the limit, checking that the file grows each time, then one more that must
// compact it. Contents and frame order are compared with a model kept beside the box.
void TestRecordStore::compaction()
{
    QFETCH(int, live);
    QFETCH(bool, deletes);
    QFETCH(int, quietChanges);
    QTemporaryDir dir;
    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    // What the box must hold, and its keys in the order of their last write.
    std::map<quint32, QString> model;
    QList<BoxKey> writeOrder;
    auto put = [&](quint32 key, const QString& text) {
        box.put(key, text);
        model[key] = text;
        // A rewritten key moves to the end, as its new frame does in the file. The removal does
        // nothing for a key that is not yet listed.
        writeOrder.removeOne(BoxKey(key));
        writeOrder.append(key);
    };
    for (int i = 0; i < live; ++i)
        put(quint32(i), QStringLiteral("value %1").arg(i));
    auto change = [&](int i) {
        // With a single live entry each change hits key 0. In the other rows the index stays below
        // the number of entries, so the keys are distinct and a deletion always finds its key.
        const quint32 key = quint32(i % live);
        if (!deletes)
            return put(key, QStringLiteral("new %1").arg(i));
        box.remove(key);
        model.erase(key);
        writeOrder.removeOne(BoxKey(key));
    };

    qsizetype size = readFile(box.filePath()).size();
    for (int i = 0; i < quietChanges; ++i) {
        change(i);
        const qsizetype grown = readFile(box.filePath()).size();
        // Changes are appended, so a size that does not grow means the file was rewritten before
        // the limit.
        QVERIFY2(grown > size, "the file was compacted too early");
        size = grown;
    }
    QCOMPARE(box.deadFrames(), deletes ? 2 * quietChanges : quietChanges);

    // The change that crosses the limit compacts within the same call, so the dead count is zero
    // and the file smaller as soon as it returns.
    change(quietChanges);
    QCOMPARE(box.deadFrames(), 0);
    QVERIFY(readFile(box.filePath()).size() < size);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("clients.compact"))));
    // Compaction keeps frames in the order of their last write, not in key order. In the row with
    // 500 entries the file then holds keys 76 to 499 followed by 0 to 75.
    QCOMPARE(frameKeys(readFile(box.filePath())), writeOrder);

    // Appending after compaction lands in the new file, and nothing is lost.
    put(1000u, QStringLiteral("last"));
    // Closes the box before it is read again. The reference box came from this store, so the code
    // below uses reopened.
    store.reset();
    store = makeStore(dir.path());
    Box& reopened = store->openBox(QStringLiteral("clients"));
    QCOMPARE(reopened.length(), int(model.size()));
    for (const auto& [key, text] : model)
        QCOMPARE(reopened.get(key)->toText(), text);
}

// The states an interrupted compaction can leave in the folder, and which file counts: the
// compaction file is used when it stands alone, and the data file wins when both exist.
void TestRecordStore::compactionFileRecovery_data()
{
    QTest::addColumn<bool>("dataFile");
    QTest::addColumn<bool>("compactFile");
    QTest::addColumn<QString>("expected"); // value under key 0, empty for none
    QTest::newRow("only the compaction file") << false << true << "compacted";
    QTest::newRow("both files") << true << true << "data";
    QTest::newRow("neither") << false << false << "";
}

void TestRecordStore::compactionFileRecovery()
{
    QFETCH(bool, dataFile);
    QFETCH(bool, compactFile);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("clients.box"));
    const QString compact = dir.filePath(QStringLiteral("clients.compact"));
    // The files are built by hand, without a store: value kind 04, a four-byte size (4 for "data",
    // 9 for "compacted") and the text. The differing texts show which file was read.
    if (dataFile)
        writeFile(data, BoxFrame::encode(0u, QByteArray::fromHex("0404000000") + "data"));
    if (compactFile)
        writeFile(compact, BoxFrame::encode(0u, QByteArray::fromHex("0409000000") + "compacted"));

    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    // In every row opening ends with a data file and no compaction file, whichever of them was
    // there before.
    QVERIFY(QFile::exists(data));
    QVERIFY(!QFile::exists(compact));
    if (expected.isEmpty()) {
        QCOMPARE(box.length(), 0);
        QCOMPARE(QFileInfo(data).size(), 0);
    } else {
        QCOMPARE(box.length(), 1);
        QCOMPARE(box.get(0u)->toText(), expected);
    }
}

void TestRecordStore::secondOpenerInProcess()
{
    QTemporaryDir dir;
    auto store = makeStore(dir.path());
    store->openBox(QStringLiteral("clients")).add(QStringLiteral("kept"));
    // Taken while the box is open, to show later that the refused opener left the file untouched.
    const QByteArray before = readFile(dir.filePath(QStringLiteral("clients.box")));

    // The same store, and another store on the same folder.
    QVERIFY_THROWS_EXCEPTION(BoxLockedError, store->openBox(QStringLiteral("clients")));
    auto other = makeStore(dir.path());
    try {
        other->openBox(QStringLiteral("clients"));
        QFAIL("a second opener was let in");
    } catch (const BoxLockedError& e) {
        QCOMPARE(e.message(), QStringLiteral("L'archivio \"clients\" è già in uso da un'altra istanza di Lirenza."));
    }
    QCOMPARE(readFile(dir.filePath(QStringLiteral("clients.box"))), before);
    // A refused opening leaves no half-open box behind in the other store.
    QVERIFY(!other->box(QStringLiteral("clients")));

    // Closing releases the lock.
    store->closeBox(QStringLiteral("clients"));
    QCOMPARE(other->openBox(QStringLiteral("clients")).get(0u)->toText(), QStringLiteral("kept"));
}

void TestRecordStore::secondOpenerProcess()
{
    QTemporaryDir dir;
    // Runs this same program again with the variable set in the child's environment alone, so the
    // parent keeps running tests. The folder is passed as the variable's value and no arguments
    // are needed.
    auto startChild = [&](QProcess& child) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildDirVar), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
    };

    auto store = makeStore(dir.path());
    store->openBox(QStringLiteral("clients")).add(RecordValue::record(sampleMinimalClient()));
    const QByteArray before = readFile(dir.filePath(QStringLiteral("clients.box")));
    {
        QProcess child;
        startChild(child);
        QVERIFY(child.waitForFinished(30000));
        // The parent still holds the box, so the child must give up by itself with the lock exit
        // code, print the message and leave the file as it was.
        QCOMPARE(child.exitCode(), ChildLockedExit);
        QVERIFY(child.readAllStandardOutput().contains("già in uso da un'altra istanza"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("clients.box"))), before);
    }

    // Now the child holds the box, and dies holding it: the OS lets it go.
    store->closeBox(QStringLiteral("clients"));
    QProcess holder;
    startChild(holder);
    // The "opened" line is the signal that the child has the lock. Trying to open the box before
    // it arrives would be a race between the two processes.
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("opened 1\n"));
    QVERIFY_THROWS_EXCEPTION(BoxLockedError, store->openBox(QStringLiteral("clients")));
    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    // The wait above matters: kill returns at once, and the lock is released when the process has
    // really ended.
    QCOMPARE(store->openBox(QStringLiteral("clients")).length(), 1);
}

// An automatic key is one more than the highest integer key seen so far: after 0, 1 and a manual
// 10 comes 11. Text keys do not take part, and gaps are not filled.
void TestRecordStore::automaticKeys()
{
    QTemporaryDir dir;
    {
        auto store = makeStore(dir.path());
        Box& box = store->openBox(QStringLiteral("clients"));
        QCOMPARE(box.add(QStringLiteral("a")), 0u);
        QCOMPARE(box.add(QStringLiteral("b")), 1u);
        box.put(10u, QStringLiteral("manual"));
        box.put(QStringLiteral("text"), QStringLiteral("not counted"));
        QCOMPARE(box.add(QStringLiteral("c")), 11u);
        box.remove(11u);
        QCOMPARE(box.add(QStringLiteral("d")), 12u); // a removed key is still "seen"
        box.put(0xFFFFFFFFu, QStringLiteral("top"));
        // Nothing follows the largest 32-bit key, so add throws and does not wrap round to 0,
        // where it would overwrite an existing entry.
        QVERIFY_THROWS_EXCEPTION(AppError, box.add(QStringLiteral("no room")));
        box.remove(0xFFFFFFFFu);
    }
    auto store = makeStore(dir.path());
    Box& box = store->openBox(QStringLiteral("clients"));
    // Every integer key in the file counts, deletion frames included.
    QVERIFY_THROWS_EXCEPTION(AppError, box.add(QStringLiteral("still no room")));
    // The refused add stored nothing, and the removed keys 11 and 0xFFFFFFFF are gone even though
    // they still count for numbering.
    QCOMPARE(box.keys(), (QList<BoxKey>{0u, 1u, 10u, 12u, BoxKey("text")}));
}

int main(int argc, char** argv)
{
    // Checked before any test runs; otherwise the child would run the whole suite and start
    // children of its own.
    if (qEnvironmentVariableIsSet(ChildDirVar)) {
        QCoreApplication app(argc, argv);
        return childMain();
    }
    // The application object must exist before the tests, since secondOpenerProcess asks it for
    // the path of this program.
    QCoreApplication app(argc, argv);
    TestRecordStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_record_store.moc"
