#include "app/core/database_file.h"

#include "app/core/database.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/read_only_folder.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>


namespace orvane {
namespace {

struct Item {
    std::optional<qint64> id;
    std::optional<QString> label;

    static const Table& table()
    {
        static const Table table = make_table<Item>("items", {column("id", &Item::id), column("label", &Item::label)});
        return table;
    }
};

// A file with rows in every table, the items spread over many pages.
class DatabaseFileTest : public ::testing::Test {
protected:
    DatabaseFileTest() : inventory_(false)
    {
        init_db({&Item::table()});
        inventory_.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                        "INSERT INTO items (label) SELECT printf('item %04d %s', i, hex(randomblob(30))) FROM n");
    }

    test::TempInventory inventory_;
};

TEST_F(DatabaseFileTest, AWriteThatMeetsDamageFailsWithTheDamageMessageAndEveryLaterWriteIsRefused)
{
    ASSERT_EQ(database_damage(inventory_.db_path()), std::nullopt);
    inventory_.damage_in_place(test::Damage::last_leaf, "items");
    const auto bytes = test::file_bytes(inventory_.db_path());
    const std::string message = test::damaged_inventory_text(inventory_.db_path());
    ASSERT_EQ(database_damage(inventory_.db_path()), std::nullopt) << "checked before the damage: not checked again";

    {
        Session session = SessionLocal();
        const auto item = session.first<Item>("WHERE id = 1");
        ASSERT_TRUE(item) << "a sound page still reads";
        auto added = std::make_shared<Item>();
        added->label = QStringLiteral("new");
        session.add(added);
        try {
            session.commit();
            ADD_FAILURE() << "the write into the damaged page was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    EXPECT_EQ(database_damage(inventory_.db_path()), QString::fromStdString(message));
    EXPECT_EQ(inventory_refusal(), QString::fromStdString(message));

    // Every later write is refused before it begins, through a session or a connection of its own.
    Session later = SessionLocal();
    later.first<Item>("WHERE id = 1")->label = QStringLiteral("sound page");
    EXPECT_THROW(later.commit(), std::runtime_error);
    later.close();
    const auto db = open_database(inventory_.db_path());
    try {
        WriteTransaction transaction(*db, inventory_.db_path());
        ADD_FAILURE() << "the transaction began";
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), bytes);
}

TEST_F(DatabaseFileTest, CorruptionMetInsideAWriteTransactionMarksTheFile)
{
    ASSERT_EQ(database_damage(inventory_.db_path()), std::nullopt);
    inventory_.damage_in_place(test::Damage::last_leaf, "items");
    const auto bytes = test::file_bytes(inventory_.db_path());
    const auto db = open_database(inventory_.db_path());
    {
        WriteTransaction transaction(*db, inventory_.db_path());
        // Statements that ran well are finalised after the failing one as the failure unwinds.
        SQLite::Statement sound(*db, "UPDATE items SET label = 'x' WHERE id = 1");
        sound.exec();
        SQLite::Statement damaged(*db, "INSERT INTO items (label) VALUES ('new')");
        EXPECT_THROW(damaged.exec(), SQLite::Exception);
    }
    EXPECT_EQ(database_damage(inventory_.db_path()),
              QString::fromStdString(test::damaged_inventory_text(inventory_.db_path())));
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), bytes) << "the transaction was rolled back";
}

TEST_F(DatabaseFileTest, AFileThatChangedIsCheckedAgain)
{
    const auto copy = inventory_.damaged_copy(test::Damage::page_overwritten, "items");
    ASSERT_TRUE(database_damage(copy).has_value());
    // The damaged file replaced by a sound one of the same size: its time tells them apart.
    std::filesystem::copy_file(inventory_.db_path(), copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) + std::chrono::seconds(5));
    EXPECT_EQ(database_damage(copy), std::nullopt);
}

TEST_F(DatabaseFileTest, AReadOnlyFolderIsReadAndEveryWriteIsRefusedWithItsOwnMessage)
{
    // Left in WAL mode without its -wal and -shm files, as a clean close of the monitors leaves it.
    inventory_.exec("PRAGMA journal_mode = WAL");
    const auto folder = inventory_.db_path().parent_path();
    const auto bytes = test::file_bytes(inventory_.db_path());
    const std::string message = "The inventory file " + inventory_.db_path().string()
        + " is read-only (the file or its folder cannot be written); nothing was written to it.";
    {
        const test::ReadOnlyFolder read_only(folder);
        EXPECT_TRUE(database_is_read_only(inventory_.db_path()));

        test::LogCapture log;
        init_db({&Item::table()});
        EXPECT_TRUE(log.contains("INFO The inventory file " + inventory_.db_path().string()
                                 + " is read-only: what it holds is shown, and nothing is saved to it."))
            << testing::PrintToString(log.lines());

        Session session = SessionLocal();
        EXPECT_EQ(session.query<Item>().size(), 2000U);
        session.first<Item>("WHERE id = 1")->label = QStringLiteral("changed");
        try {
            session.commit();
            ADD_FAILURE() << "the commit was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
        session.close();
        EXPECT_EQ(inventory_refusal(), QString::fromStdString(message));
        const auto db = open_database(inventory_.db_path());
        EXPECT_THROW(WriteTransaction(*db, inventory_.db_path()), std::runtime_error);
    }
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), bytes);
    EXPECT_FALSE(std::filesystem::exists(inventory_.db_path().string() + "-wal"));
    EXPECT_FALSE(database_is_read_only(inventory_.db_path()));
    EXPECT_EQ(inventory_refusal(), std::nullopt);
}

} // namespace
} // namespace orvane
