/*
 * Holds the player's progress in memory and mirrors it to the platform's preference store. The
 * first Instance() call loads the stored values; after that getters read memory alone, while each
 * setter changes one field and writes the whole record through Save. Key names must be the same in
 * Load and Save, or a value would not come back.
 */
#include "progress/preferences.h"

#include "platform/services/prefs.h"

namespace game {

std::unique_ptr<Preferences> Preferences::_instance;

Preferences& Preferences::Instance() {
    if (!_instance) {
        // The constructor is private, so std::make_unique could not call it. Load runs before the
        // object is published: if it threw, _instance would stay empty and the next call would
        // start over.
        std::unique_ptr<Preferences> created(new Preferences());
        created->Load();
        _instance = std::move(created);
    }
    return *_instance;
}

void Preferences::DropInstanceForTests() {
    _instance.reset();
}

void Preferences::SetLevel(int value) {
    _level = value;
    Save();
}
void Preferences::SetLevelUnlock(int value) {
    _levelUnlock = value;
    Save();
}
void Preferences::SetScore(int value) {
    _score = value;
    Save();
}
void Preferences::SetRateUs(int value) {
    _rateUs = value;
    Save();
}
void Preferences::SetControl(int value) {
    _control = value;
    Save();
}
void Preferences::SetSwordSelected(int value) {
    _SwordSelected = value;
    Save();
}
void Preferences::SetSword1Unlock(int value) {
    _Sword1Unlock = value;
    Save();
}
void Preferences::SetSword2Unlock(int value) {
    _Sword2Unlock = value;
    Save();
}

// The defaults repeat the field initialisers in the class; change both together.
void Preferences::Load() {
    platform::PrefStore& store = platform::prefs();
    _level = store.GetInt("level", 1);
    _levelUnlock = store.GetInt("levelUnlock", 1);
    _score = store.GetInt("score", 0);
    _rateUs = store.GetInt("rateUs", 1);
    _control = store.GetInt("control", 1);
    _SwordSelected = store.GetInt("swordSelected", 1);
    _Sword1Unlock = store.GetInt("sword1Unlock", 0);
    _Sword2Unlock = store.GetInt("sword2Unlock", 0);
}

void Preferences::Save() {
    platform::PrefStore& store = platform::prefs();
    store.SetInt("level", _level);
    store.SetInt("levelUnlock", _levelUnlock);
    store.SetInt("score", _score);
    store.SetInt("rateUs", _rateUs);
    store.SetInt("control", _control);
    store.SetInt("swordSelected", _SwordSelected);
    store.SetInt("sword1Unlock", _Sword1Unlock);
    store.SetInt("sword2Unlock", _Sword2Unlock);
    store.Flush();
}

// With the keys gone, Load puts the defaults in the fields. The store itself stays empty until the
// next Save.
void Preferences::Reset() {
    platform::PrefStore& store = platform::prefs();
    store.DeleteAll();
    store.Flush();
    Load();
}

}  // namespace game
