/*
 * Keeps the state of two animation components without posing anything itself. Animator is a store
 * of named, typed parameters: the declared list is copied into a table on first access, and
 * setters and getters then go through one type-checked lookup. Animation is a clip's clock: Play
 * starts it, Update advances it by the engine's frame time, and it loops, ends or is stopped.
 */
#include "platform/world/animation.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace platform {

PATROL_COMPONENT(Animator, t) {}
PATROL_COMPONENT(Animation, t) {}

// ---------------------------------------------------------------------------------------------
// Animator
// ---------------------------------------------------------------------------------------------

namespace {
const char* type_name(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Bool:
            return "bool";
    }
    return "?";
}
}  // namespace

void Animator::Awake() {
    init_from_fields();
}

// The declared parameters become values on first use; code may set values before the object
// ever becomes active (an inactive guard), so this does not wait for Awake.
void Animator::init_from_fields() {
    // Guards against a second run, from Awake or a later lookup, which would have nothing new to
    // add.
    if (initialised_) return;
    initialised_ = true;
    for (const AnimatorParameter& p : parameters) {
        // The one declared number fills all three forms. A value of 2.6 gives f 2.6, i 3 (rounded
        // to nearest) and b true; the type decides which one is read.
        Slot s{p.type};
        s.f = p.value;
        s.i = static_cast<int>(std::lround(p.value));
        s.b = p.value != 0;
        // Does not overwrite, so of two declarations with the same name the first counts.
        values_.try_emplace(p.name, s);
    }
}

// The lookup behind all setters and getters. A name's type is fixed by its declaration or by the
// first setter that creates it; asking for another type is logged and gives null, so setters
// change nothing and getters return zero or false.
Animator::Slot* Animator::slot(std::string_view name, AnimatorParameterType type, bool create) {
    init_from_fields();
    auto it = values_.find(name);
    if (it == values_.end()) {
        if (!create) return nullptr;
        return &values_.emplace(std::string(name), Slot{type}).first->second;
    }
    if (it->second.type != type) {
        log("Animator on " + gameObject().name() + ": parameter '" + std::string(name) + "' is a " +
            type_name(it->second.type) + ", not a " + type_name(type));
        return nullptr;
    }
    return &it->second;
}

const Animator::Slot* Animator::find(std::string_view name, AnimatorParameterType type) const {
    // A read may be the first access and then has to fill the table, hence the cast. With `create`
    // false it adds no name beyond the declared ones.
    return const_cast<Animator*>(this)->slot(name, type, false);
}

void Animator::SetFloat(std::string_view name, float value) {
    if (Slot* s = slot(name, AnimatorParameterType::Float, true)) s->f = value;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (Slot* s = slot(name, AnimatorParameterType::Int, true)) s->i = value;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (Slot* s = slot(name, AnimatorParameterType::Bool, true)) s->b = value;
}
float Animator::GetFloat(std::string_view name) const {
    // An unknown name reads as 0 without a log line; only a wrong type is logged. The other
    // getters do the same.
    const Slot* s = find(name, AnimatorParameterType::Float);
    return s ? s->f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    const Slot* s = find(name, AnimatorParameterType::Int);
    return s ? s->i : 0;
}
bool Animator::GetBool(std::string_view name) const {
    const Slot* s = find(name, AnimatorParameterType::Bool);
    return s && s->b;
}

bool Animator::HasParameter(std::string_view name, AnimatorParameterType type) const {
    // Looks at the declarations directly, so it answers before the table is filled; the table adds
    // names that only code has set. Unlike a getter, it logs nothing on a type mismatch.
    for (const AnimatorParameter& p : parameters)
        if (p.name == name && p.type == type) return true;
    auto it = values_.find(name);
    return it != values_.end() && it->second.type == type;
}

// ---------------------------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------------------------

bool Animation::Play() {
    // Without a clip nothing changes, not even a clip already playing.
    if (clip.empty()) return false;
    playing_ = true;
    playing_clip_ = clip;
    // Counts restarts of the same clip too, so a replay can be told from one that simply went on.
    ++play_count_;
    time_ = 0;
    return true;
}

bool Animation::Play(std::string_view name) {
    // The name stays in `clip`, so a later Play() without a name repeats it.
    clip = std::string(name);
    return Play();
}

void Animation::Stop() {
    playing_ = false;
    time_ = 0;
}

void Animation::Start() {
    if (playAutomatically) Play();
}

void Animation::Update() {
    if (!playing_) return;
    time_ += engine().deltaTime();
    if (wrapMode == WrapMode::Loop) {
        // Keeps what ran past the end: with a length of 2, 1.9 + 0.3 becomes 0.2, not 0. A length
        // of zero would make fmod return NaN, so without a usable length the time just grows.
        if (clipLength > 0 && std::isfinite(clipLength)) time_ = std::fmod(time_, clipLength);
        return;
    }
    // The negated test also catches NaN. A clip without a positive length ends at its first
    // update; one that ends here keeps its time, whereas Stop resets it to 0.
    if (!(clipLength > 0) || time_ >= clipLength) playing_ = false;
}

}  // namespace platform
