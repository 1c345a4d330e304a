#pragma once
// The player's persistent progress record, one object for the process. Each value
// lives in the platform's preference store under a fixed key; every assignment writes all eight
// keys back and flushes the store.

#include <memory>

namespace game {

class Preferences {
  public:
    // The single object: made on first access (defaults, then Load), never replaced.
    static Preferences& Instance();

    // --- Properties: reading returns the backing field; assigning stores it, then Save() ---
    int Level() const { return _level; }
    void SetLevel(int value);
    int LevelUnlock() const { return _levelUnlock; }
    void SetLevelUnlock(int value);
    int Score() const { return _score; }
    void SetScore(int value);
    int RateUs() const { return _rateUs; }
    void SetRateUs(int value);
    int Control() const { return _control; }
    void SetControl(int value);
    int SwordSelected() const { return _SwordSelected; }
    void SetSwordSelected(int value);
    int Sword1Unlock() const { return _Sword1Unlock; }
    void SetSword1Unlock(int value);
    int Sword2Unlock() const { return _Sword2Unlock; }
    void SetSword2Unlock(int value);

    // Reads the eight keys (in the order "level", "levelUnlock", "score", "rateUs", "control",
    // "swordSelected", "sword1Unlock", "sword2Unlock"), each with its default when absent.
    void Load();
    // Writes the eight backing fields to their keys in the same order, then flushes the store.
    void Save();
    // Deletes every key of the store (not only these eight), flushes, then Load.
    void Reset();

    // TEST HOOK ONLY: forgets the single object so the next Instance() makes a fresh one. No
    // game code calls it.
    static void DropInstanceForTests();

    // --- Backing fields. A caller that changes one directly calls Save()
    // itself straight after.
    int _level = 1;
    int _levelUnlock = 1;
    int _score = 0;
    int _rateUs = 1;
    int _SwordSelected = 1;
    int _Sword1Unlock = 0;
    int _Sword2Unlock = 0;
    int _control = 1;

  private:
    Preferences() = default;

    static std::unique_ptr<Preferences> _instance;
};

}  // namespace game
