// Storage that lives and dies with the process: the same behaviour as the SQLite storage, with
// nothing written anywhere.

#include <map>
#include <optional>
#include <string>

#include "platform/services/prefs.h"

namespace platform {
namespace {

// Keeps integer preferences in a map and the consent answer in an optional flag, both owned by one
// storage object, so the references it hands out die with it. Deleting all preferences leaves the
// consent answer alone.
class MemoryPrefs final : public PrefStore {
  public:
    int GetInt(std::string_view key, int default_value) const override {
        auto it = values_.find(key);
        return it == values_.end() ? default_value : it->second;
    }
    void SetInt(std::string_view key, int value) override {
        // The key is copied, so the caller's text need not outlive the call.
        values_.insert_or_assign(std::string(key), value);
    }
    bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }
    void DeleteAll() override { values_.clear(); }
    // Writes reach the map at once, so nothing waits to be flushed.
    void Flush() override {}

  private:
    std::map<std::string, int, std::less<>> values_;
};

class MemoryConsent final : public ConsentRecord {
  public:
    std::optional<bool> Get() const override { return value_; }
    void Set(bool consent) override { value_ = consent; }
    void Clear() override { value_.reset(); }

  private:
    // Empty means no answer yet, which is distinct from a stored false.
    std::optional<bool> value_;
};

class MemoryStorage final : public Storage {
  public:
    PrefStore& prefs() override { return prefs_; }
    ConsentRecord& consent() override { return consent_; }

  private:
    MemoryPrefs prefs_;
    MemoryConsent consent_;
};

}  // namespace

std::unique_ptr<Storage> MakeMemoryStorage() {
    return std::make_unique<MemoryStorage>();
}

}  // namespace platform
