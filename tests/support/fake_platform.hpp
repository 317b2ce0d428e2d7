#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"
#include "platform/login_item.hpp"
#include "platform/opener.hpp"

namespace copperleaf::test {

/// One value that any thread may read and write, and that can be told to refuse either.
template <class T>
class FallibleCell {
public:
    enum class Refuse { nothing, writes, everything };
    static constexpr auto refusal = "refused by the test";

    void refuse(Refuse what) {
        const std::scoped_lock lock(mutex_);
        refuse_ = what;
    }

protected:
    Result<T> load() {
        const std::scoped_lock lock(mutex_);
        if (refuse_ == Refuse::everything) {
            return fail(refusal);
        }
        return value_;
    }

    Result<void> store(T value) {
        const std::scoped_lock lock(mutex_);
        if (refuse_ != Refuse::nothing) {
            return fail(refusal);
        }
        value_ = std::move(value);
        return {};
    }

private:
    std::mutex mutex_;
    T value_{};
    Refuse refuse_ = Refuse::nothing;
};

class MemoryCredentialStore : public CredentialStore, public FallibleCell<std::optional<std::string>> {
public:
    static constexpr auto locked_message = "locked by the test";

    Result<std::optional<std::string>> read() override { return locked ? fail(locked_message) : load(); }
    Result<void> write(const std::string& token) override { return change(token); }
    Result<void> remove() override { return change(std::nullopt); }
    Result<bool> is_locked(KeyringUse /*use*/) override {
        return load().map([&](const auto& /*entry*/) { return locked.load(); });
    }
    Result<Result<void>> unlock(KeyringUse /*use*/) override {
        ++dialogs;
        const bool unlocked = answer_dialog();
        TRY(load());  // a store that refuses everything has ended with the dialog
        locked = !unlocked;
        return locked ? Result<void>(fail(locked_message)) : Result<void>();
    }

    std::atomic<bool> locked = false;
    std::atomic<int> dialogs = 0;

    /// Runs while a dialog is open, and tells whether the user unlocks the keyring.
    std::function<bool()> answer_dialog = [] { return false; };

    /// Sees each change, a removal as the empty token, and may report it as failed all the same.
    std::function<Result<void>(const std::string&)> after_write = [](const auto& /*token*/) { return Result<void>(); };

private:
    Result<void> change(const std::optional<std::string>& entry) {
        TRY(locked ? fail(locked_message) : store(entry));
        return after_write(entry.value_or(""));
    }
};

class MemoryLoginItem : public LoginItem, public FallibleCell<bool> {
public:
    Result<bool> is_registered() override { return load(); }
    Result<void> set_registered(bool registered) override { return store(registered); }
};

struct FakeOpener : Opener {
    Result<void> open(const Url& address) override { return on_open(address.text()); }

    std::function<Result<void>(const std::string&)> on_open = [](const auto& /*address*/) { return Result<void>(); };
};

}  // namespace copperleaf::test
