#include "desktop/storage.hpp"

#include "store/database.hpp"
#include "store/migrations.hpp"

namespace copperleaf {

Result<fs::path> prepare_storage(const fs::path& data_folder, Time now) {
    TRY(create_folders(data_folder));
    TRY(set_permissions(data_folder, fs::perms::owner_all));

    auto db_path = data_folder / "copperleaf.sqlite";
    TRY_ASSIGN(auto db, open_database(db_path));
    TRY(run_startup_migrations(db, now));
    TRY(set_permissions(db_path, fs::perms::owner_read | fs::perms::owner_write));
    return db_path;
}

}  // namespace copperleaf
