#include "app/core/database.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"

#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace orvane {
namespace {

// A small record type of its own, so these tests need none of the inventory's tables.
struct Thing {
    std::optional<qint64> id;
    std::optional<QString> label;
    std::optional<qint64> count;
    std::optional<QString> stamp;

    static const Table& table()
    {
        static const Table table = make_table<Thing>(
            "things", {
                          column("id", &Thing::id, indexed()),
                          column("label", &Thing::label, indexed(default_text("none"))),
                          column("count", &Thing::count),
                          column("stamp", &Thing::stamp, defaulted(default_timestamp())),
                      });
        return table;
    }
};

std::shared_ptr<Thing> make_thing(const QString& label, qint64 count)
{
    auto thing = std::make_shared<Thing>();
    thing->label = label;
    thing->count = count;
    return thing;
}

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : inventory_(false) { init_db({&Thing::table()}); }

    // Two committed rows: (1, "alpha", 1) and (2, "beta", 2).
    void seed() const
    {
        inventory_.exec("INSERT INTO things (label, count, stamp) VALUES ('alpha', 1, 't'), ('beta', 2, 't')");
    }

    test::TempInventory inventory_;
};

TEST_F(SessionTest, UnflushedAddIsNotFoundAndFlushGivesIdsAndDefaults)
{
    Session session = SessionLocal();
    auto named = make_thing("first", 7);
    auto bare = std::make_shared<Thing>();
    session.add(named);
    session.add(bare);

    EXPECT_TRUE(session.query<Thing>().empty());
    EXPECT_FALSE(named->id.has_value());

    session.flush();
    ASSERT_TRUE(named->id && bare->id);
    EXPECT_EQ(*named->id, 1);
    EXPECT_EQ(*bare->id, 2);
    EXPECT_EQ(named->label, QString("first"));
    EXPECT_EQ(bare->label, QString("none"));
    EXPECT_FALSE(bare->count.has_value()) << "a column without default stays null";
    ASSERT_TRUE(bare->stamp.has_value());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(*bare->stamp).hasMatch());

    const auto found = session.query<Thing>("ORDER BY id");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], named);
    EXPECT_EQ(found[1], bare);
}

TEST_F(SessionTest, IdentityMapReturnsTheHeldRecordWithItsUnflushedChanges)
{
    seed();
    Session session = SessionLocal();
    const auto alpha = session.first<Thing>("WHERE label = ?", {QString("alpha")});
    ASSERT_TRUE(alpha);
    alpha->label = "changed";

    // The selection follows the stored value; the record returned is the one the session holds.
    const auto again = session.first<Thing>("WHERE label = ?", {QString("alpha")});
    EXPECT_EQ(again, alpha);
    EXPECT_EQ(again->label, QString("changed"));
    EXPECT_FALSE(session.first<Thing>("WHERE label = ?", {QString("changed")}));

    session.flush();
    EXPECT_EQ(session.first<Thing>("WHERE label = ?", {QString("changed")}), alpha);
}

TEST_F(SessionTest, RollbackAfterFlushLeavesTheFileUnchanged)
{
    seed();
    const auto before = test::file_bytes(inventory_.db_path());
    const std::string rows_before = inventory_.dump();

    Session session = SessionLocal();
    auto added = make_thing("gamma", 3);
    session.add(added);
    session.first<Thing>("WHERE id = 1")->count = 100;
    session.flush();
    ASSERT_EQ(session.query<Thing>().size(), 3u);

    session.rollback();
    EXPECT_FALSE(added->id.has_value()) << "a record inserted by the discarded transaction is new again";
    EXPECT_EQ(session.query<Thing>().size(), 2u);
    EXPECT_EQ(session.first<Thing>("WHERE id = 1")->count, 1);
    session.close();

    EXPECT_EQ(inventory_.dump(), rows_before);
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), before);
}

TEST_F(SessionTest, RemoveDeletesAtFlushAndHidesTheRecordBeforeIt)
{
    seed();
    Session session = SessionLocal();
    const auto alpha = session.first<Thing>("WHERE id = 1");
    auto unsaved = make_thing("gamma", 3);
    session.add(unsaved);
    session.remove(alpha);
    session.remove(unsaved);
    alpha->count = 99; // a removed record's changes go nowhere

    // The row is still in the file until the flush, but no query hands it out again.
    EXPECT_EQ(inventory_.select("SELECT count(*) FROM things"), std::vector<std::string>{"2"});
    EXPECT_FALSE(session.first<Thing>("WHERE id = 1"));
    session.commit();
    EXPECT_EQ(inventory_.select("SELECT id, label FROM things"), std::vector<std::string>{"2|beta"});
    EXPECT_FALSE(unsaved->id.has_value()) << "a record removed before its flush is never inserted";
    EXPECT_THROW(session.remove(make_thing("stranger", 0)), std::runtime_error);
}

TEST_F(SessionTest, RollbackBringsARemovedRecordBack)
{
    seed();
    Session session = SessionLocal();
    session.remove(session.first<Thing>("WHERE id = 2"));
    session.flush();
    EXPECT_EQ(session.query<Thing>().size(), 1u);
    session.rollback();
    const auto beta = session.first<Thing>("WHERE id = 2");
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->label, QString("beta"));
}

TEST_F(SessionTest, AnotherSessionSeesOnlyCommittedWork)
{
    seed();
    Session writer = SessionLocal();
    Session reader = SessionLocal();
    writer.add(make_thing("gamma", 3));
    writer.first<Thing>("WHERE id = 2")->label = "renamed";
    writer.flush();

    EXPECT_EQ(reader.query<Thing>().size(), 2u);
    EXPECT_FALSE(reader.first<Thing>("WHERE label = 'renamed'"));

    writer.commit();
    EXPECT_EQ(reader.query<Thing>().size(), 3u);
    EXPECT_TRUE(reader.first<Thing>("WHERE label = 'renamed'"));
}

TEST_F(SessionTest, CommitWritesOnlyWhatChanged)
{
    seed();
    {
        Session session = SessionLocal();
        session.first<Thing>("WHERE id = 1")->label = "one";
        session.commit();
    }
    EXPECT_EQ(inventory_.rows("things"),
              (std::vector<std::string>{"id=1|label=one|count=1|stamp=t", "id=2|label=beta|count=2|stamp=t"}));
}

TEST_F(SessionTest, CloseAndDestructionDiscardUncommittedWork)
{
    const std::vector<std::pair<const char*, std::function<void(Session&)>>> endings = {
        {"close", [](Session& session) { session.close(); }},
        {"destroyed", [](Session& session) { Session gone = std::move(session); }},
        {"get_db after a throw", [](Session&) {}},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        if (std::string(name) == "get_db after a throw") {
            EXPECT_THROW(get_db([](Session& session) {
                             session.add(make_thing("lost", 0));
                             session.flush();
                             throw std::runtime_error("caller failed");
                         }),
                         std::runtime_error);
        } else {
            Session session = SessionLocal();
            session.add(make_thing("lost", 0));
            session.flush();
            end(session);
        }
        EXPECT_TRUE(inventory_.rows("things").empty());
    }
}

TEST_F(SessionTest, RefreshReloadsStoredValues)
{
    seed();
    Session session = SessionLocal();
    const auto beta = session.first<Thing>("WHERE id = 2");
    beta->label = "unsaved";
    session.refresh(beta);
    EXPECT_EQ(beta->label, QString("beta"));
    session.flush();
    EXPECT_EQ(inventory_.rows("things")[1], "id=2|label=beta|count=2|stamp=t");

    EXPECT_THROW(session.refresh(make_thing("never added", 0)), std::exception);
}

TEST_F(SessionTest, ValuesAreBoundNeverSpliced)
{
    const std::vector<QString> labels = {
        "it's", "back\\slash", "'); DROP TABLE things; --", "\u2014 em dash", "caf\u00e9 \U0001F600", "",
    };
    Session session = SessionLocal();
    for (const QString& label : labels)
        session.add(make_thing(label, 1));
    session.commit();
    session.close();

    Session reader = SessionLocal();
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        const auto found = reader.query<Thing>("WHERE label = ?", {label});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->label, label);
    }
}

TEST_F(SessionTest, SessionOpensTheFileOnlyWhenItNeedsIt)
{
    test::TempInventory missing(false);
    {
        Session session = SessionLocal();
        session.flush();
        session.commit();
    }
    EXPECT_FALSE(std::filesystem::exists(missing.db_path()));
}

TEST_F(SessionTest, FailuresOnAFileThatIsNotADatabaseAreThrownNotFatal)
{
    {
        std::ofstream(inventory_.db_path(), std::ios::trunc) << "plain text, not a database\n";
    }
    Session session = SessionLocal();
    EXPECT_THROW(session.query<Thing>(), std::exception);
    session.add(make_thing("x", 1));
    EXPECT_THROW(session.commit(), std::exception);
    session.rollback();
    session.close();
}

TEST_F(SessionTest, ADamagedFileIsReadButNeverWritten)
{
    seed();
    inventory_.exec("CREATE TABLE spare (id INTEGER PRIMARY KEY, note TEXT)");
    const auto copy = inventory_.damaged_copy(test::Damage::page_overwritten, "spare");
    set_database_override(copy);
    const auto bytes = test::file_bytes(copy);
    const std::string message = test::damaged_inventory_text(copy);

    Session session = SessionLocal();
    EXPECT_EQ(session.query<Thing>().size(), 2u) << "the sound tables still read";
    const auto expect_refused = [&](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the write was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
        session.rollback();
    };
    expect_refused([&] { session.begin(); });
    expect_refused([&] {
        session.add(make_thing("new", 1));
        session.flush();
    });
    expect_refused([&] {
        session.first<Thing>("WHERE id = 1")->count = 9;
        session.commit();
    });
    expect_refused([&] { session.commit(); }); // even with nothing to write
    session.close();

    test::LogCapture log;
    init_db({&Thing::table()});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Error initializing database: " + message});
    EXPECT_EQ(test::file_bytes(copy), bytes);
}

TEST_F(SessionTest, QuickCheckVerdicts)
{
    seed();
    const auto truncated = inventory_.damaged_copy(test::Damage::truncated);
    const auto overwritten = inventory_.damaged_copy(test::Damage::page_overwritten, "things");
    const auto directory = inventory_.db_path().parent_path();
    const auto empty = directory / "empty.db";
    std::ofstream(empty, std::ios::binary).flush();
    const auto text = directory / "text.db";
    std::ofstream(text) << "plain text, not a database\n";

    EXPECT_EQ(database_damage(inventory_.db_path()), std::nullopt);
    EXPECT_EQ(database_damage(directory / "missing.db"), std::nullopt);
    EXPECT_EQ(database_damage(empty), std::nullopt);
    EXPECT_EQ(database_damage(text), std::nullopt) << "not a database at all: its operations say so themselves";
    for (const auto& damaged : {truncated, overwritten}) {
        SCOPED_TRACE(damaged.string());
        EXPECT_EQ(database_damage(damaged), QString::fromStdString(test::damaged_inventory_text(damaged)));
    }

    // Checked once per size: the file cut short in place after its sound verdict is checked again.
    std::filesystem::resize_file(inventory_.db_path(), std::filesystem::file_size(inventory_.db_path()) / 2);
    EXPECT_TRUE(database_damage(inventory_.db_path()).has_value());
    EXPECT_TRUE(inventory_damage().has_value());
}

struct InitCase {
    const char* name;
    std::function<void(const test::TempInventory&)> prepare;
    std::vector<std::string> objects; // what the file holds afterwards; empty when init_db fails
    bool keeps_rows;
};

TEST(InitDb, CreatesMissingTablesOnlyAndNeverThrows)
{
    const std::vector<std::string> created = {"index:ix_things_id", "index:ix_things_label", "table:things"};
    const std::vector<InitCase> cases = {
        {"missing file", [](const auto&) {}, created, false},
        {"zero-length file", [](const auto& db) { std::ofstream(db.db_path(), std::ios::binary); }, created, false},
        {"complete file",
         [](const auto& db) {
             init_db({&Thing::table()});
             db.exec("INSERT INTO things (label, count) VALUES ('kept', 5)");
         },
         created, true},
        {"older layout left alone",
         [](const auto& db) {
             db.exec("CREATE TABLE things (id INTEGER PRIMARY KEY, old TEXT); INSERT INTO things (old) VALUES ('x')");
         },
         {"table:things"}, true},
        {"text file", [](const auto& db) { std::ofstream(db.db_path()) << "hello\nthis is text\n"; }, {}, false},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempInventory inventory(false);
        c.prepare(inventory);
        const std::string rows_before = c.keeps_rows ? inventory.dump() : std::string();
        const auto bytes_before = test::file_bytes(inventory.db_path());

        test::LogCapture log;
        init_db({&Thing::table()});

        if (c.objects.empty()) {
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{"ERROR Error initializing database: file is not a database"});
            EXPECT_EQ(test::file_bytes(inventory.db_path()), bytes_before);
            continue;
        }
        const std::string success = "INFO Database initialized successfully at " + inventory.db_path().string();
        EXPECT_EQ(log.lines(), std::vector<std::string>{success});
        SQLite::Database db(inventory.db_path().string(), SQLite::OPEN_READONLY);
        SQLite::Statement objects(db, "SELECT type, name FROM sqlite_master ORDER BY type, name");
        std::vector<std::string> names;
        while (objects.executeStep())
            names.push_back(objects.getColumn(0).getString() + ":" + objects.getColumn(1).getString());
        EXPECT_EQ(names, c.objects);
        if (c.keeps_rows) {
            EXPECT_EQ(inventory.dump(), rows_before);
        }
    }
}

// A later version of Thing's table: one plain and one indexed column that earlier files lack.
struct ThingWithMore {
    std::optional<qint64> id;
    std::optional<QString> label;
    std::optional<qint64> count;
    std::optional<QString> stamp;
    std::optional<QString> colour;
    std::optional<qint64> weight;

    static const Table& table()
    {
        static const Table table = make_table<ThingWithMore>(
            "things", {
                          column("id", &ThingWithMore::id, indexed()),
                          column("label", &ThingWithMore::label, indexed(default_text("none"))),
                          column("count", &ThingWithMore::count),
                          column("stamp", &ThingWithMore::stamp, defaulted(default_timestamp())),
                          column("colour", &ThingWithMore::colour, added_later()),
                          column("weight", &ThingWithMore::weight, added_later(indexed())),
                      });
        return table;
    }
};

TEST(InitDb, AnOlderFileGainsTheColumnsAddedLaterAndKeepsItsRows)
{
    test::TempInventory inventory(false);
    init_db({&Thing::table()});
    inventory.exec("INSERT INTO things (label, count) VALUES ('kept', 5)");

    init_db({&ThingWithMore::table()});
    init_db({&ThingWithMore::table()}); // a second start changes nothing

    {
        SQLite::Database db(inventory.db_path().string(), SQLite::OPEN_READONLY);
        SQLite::Statement row(db, "SELECT label, count, colour, weight FROM things");
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn(0).getString(), "kept");
        EXPECT_EQ(row.getColumn(1).getInt(), 5);
        EXPECT_TRUE(row.getColumn(2).isNull());
        EXPECT_TRUE(row.getColumn(3).isNull());
        SQLite::Statement index(db, "SELECT count(*) FROM sqlite_master WHERE name = 'ix_things_weight'");
        ASSERT_TRUE(index.executeStep());
        EXPECT_EQ(index.getColumn(0).getInt(), 1);
    }

    Session session(engine());
    auto more = std::make_shared<ThingWithMore>();
    more->label = QStringLiteral("new");
    more->colour = QStringLiteral("teal");
    session.add(more);
    session.commit();
    EXPECT_EQ(session.first<ThingWithMore>("WHERE label = 'new'")->colour, QStringLiteral("teal"));
}

} // namespace
} // namespace orvane
