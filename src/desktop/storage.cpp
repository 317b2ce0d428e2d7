#include "desktop/storage.hpp"

#include "store/database.hpp"
#include "store/migrations.hpp"

namespace copperleaf {

fs::path database_path(const fs::path& data_folder) {
    return data_folder / "copperleaf.sqlite";
}

Result<fs::path> prepare_storage(const fs::path& data_folder, CredentialStore& credentials, Time now) {
    TRY(create_folders(data_folder));
    TRY(set_permissions(data_folder, fs::perms::owner_all));

    auto db_path = database_path(data_folder);
    TRY_ASSIGN(auto db, open_database(db_path));
    TRY(run_startup_migrations(db, credentials, now));
    TRY(set_permissions(db_path, fs::perms::owner_read | fs::perms::owner_write));
    return db_path;
}

}  // namespace copperleaf
