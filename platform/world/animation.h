#pragma once
// Animation, headless: nothing is drawn, but animators keep their parameters and animation
// components their clip, wrap mode and play state, which game code, tests and scenarios read.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Animator: a state machine driven by named parameters.
// ---------------------------------------------------------------------------------------------

enum class AnimatorParameterType { Float, Int, Bool };
inline constexpr EnumName<AnimatorParameterType> kAnimatorParameterTypeNames[] = {
    {AnimatorParameterType::Float, "Float"},
    {AnimatorParameterType::Int, "Int"},
    {AnimatorParameterType::Bool, "Bool"},
};
inline std::span<const EnumName<AnimatorParameterType>> enum_names(AnimatorParameterType) {
    return kAnimatorParameterTypeNames;
}

// A parameter the scene declares, with its starting value (bools: non-zero is true; ints: the
// value rounded).
struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float value = 0;

    template <class V>
    void fields(V& v) {
        v("name", name);
        v("type", type);
        v("value", value);
    }
};

class Animator final : public Component {
  public:
    std::string avatar;                         // the rig the clips are made for
    std::string controller;                     // the state machine's name
    std::vector<AnimatorParameter> parameters;  // declared parameters and starting values

    template <class V>
    void fields(V& v) {
        v("avatar", avatar);
        v("controller", controller);
        v("parameters", parameters);
    }

    // Setting a name nobody declared adds it with that type. Setting or reading a parameter as
    // another type than it has writes one log line and changes nothing (reads give 0 / false).
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;
    // Whether `name` exists with that type.
    bool HasParameter(std::string_view name, AnimatorParameterType type) const;

    void Awake() override;

  private:
    struct Slot {
        AnimatorParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    Slot* slot(std::string_view name, AnimatorParameterType type, bool create);
    const Slot* find(std::string_view name, AnimatorParameterType type) const;
    void init_from_fields();

    std::map<std::string, Slot, std::less<>> values_;
    bool initialised_ = false;
};

// ---------------------------------------------------------------------------------------------
// Animation: plays one clip at a time.
// ---------------------------------------------------------------------------------------------

enum class WrapMode { Default, Once, Loop };
inline constexpr EnumName<WrapMode> kWrapModeNames[] = {
    {WrapMode::Default, "Default"},
    {WrapMode::Once, "Once"},
    {WrapMode::Loop, "Loop"},
};
inline std::span<const EnumName<WrapMode>> enum_names(WrapMode) {
    return kWrapModeNames;
}

class Animation final : public Component {
  public:
    std::string clip;                       // the clip Play() plays (a clip's name)
    WrapMode wrapMode = WrapMode::Default;  // Default plays once
    float clipLength = 1;                   // seconds one run of the clip lasts
    bool playAutomatically = false;         // play `clip` when the object first becomes active

    template <class V>
    void fields(V& v) {
        v("clip", clip);
        v("wrapMode", wrapMode);
        v("clipLength", clipLength);
        v("playAutomatically", playAutomatically);
    }

    // Starts `clip` from its beginning (false when no clip is set).
    bool Play();
    // Sets `clip` to `name` and plays it.
    bool Play(std::string_view name);
    void Stop();

    bool isPlaying() const { return playing_; }
    // The clip last started by Play, and how many times Play has started a clip.
    const std::string& playingClip() const { return playing_clip_; }
    int playCount() const { return play_count_; }
    // Seconds of scaled time into the current run.
    float time() const { return static_cast<float>(time_); }

    void Start() override;
    void Update() override;

  private:
    bool playing_ = false;
    std::string playing_clip_;
    int play_count_ = 0;
    double time_ = 0;
};

}  // namespace platform
