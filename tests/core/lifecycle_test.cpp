// The frame order, the order of created and start calls across a scene, activation, deferred
// destruction, copying templates and lookups.

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "tests/core/engine_fixture.h"

namespace coretest {
namespace {

using platform::GameObject;
using platform::Routine;

// Writes every call it receives, prefixed with its object's name.
struct Recorder : platform::Component {
    // Gives "A." for an object named A, so a trace line reads "A.Awake". OnDisable and OnDestroy
    // use it too, so the object's name must still be readable during teardown.
    std::string n() const { return gameObject().name() + "."; }
    void Awake() override { trace().push_back(n() + "Awake"); }
    void OnEnable() override { trace().push_back(n() + "OnEnable"); }
    void OnDisable() override { trace().push_back(n() + "OnDisable"); }
    void Start() override { trace().push_back(n() + "Start"); }
    void FixedUpdate() override { trace().push_back(n() + "FixedUpdate"); }
    void Update() override { trace().push_back(n() + "Update"); }
    void LateUpdate() override { trace().push_back(n() + "LateUpdate"); }
    void OnGUI() override { trace().push_back(n() + "OnGUI"); }
    void OnDestroy() override { trace().push_back(n() + "OnDestroy"); }
};
// Registration lets scene JSON create the component by its type name. The body is empty because it
// has no handlers or routines to add.
PATROL_COMPONENT(Recorder, t) {}

// The first one created is the scene's single instance, there for every Start.
struct Singleton : platform::Component {
    // Being static, the pointer outlives scenes, engines and tests, so a test that relies on it
    // sets it to null first.
    static inline Singleton* instance = nullptr;
    void Awake() override { instance = this; }
};
PATROL_COMPONENT(Singleton, t) {}

// Notes in Start whether the instance was already there. The result depends on every Awake of the
// scene running before the first Start.
struct NeedsSingleton : platform::Component {
    bool saw_instance = false;
    void Start() override { saw_instance = Singleton::instance != nullptr; }
};
PATROL_COMPONENT(NeedsSingleton, t) {}

// Carries one reference to an object, one to a component and a plain number, the three kinds of
// field the copying test compares between a template and its clone.
struct Linker : platform::Component {
    platform::Ref<GameObject> target;
    platform::Ref<Recorder> recorder;
    int number = 0;
    template <class V>
    void fields(V& v) {
        v("target", target);
        v("recorder", recorder);
        v("number", number);
    }
};
PATROL_COMPONENT(Linker, t) {}

struct Receiver : platform::Component {
    int got = 0, pings = 0;
    void Hit(int n) { got += n; }
    void Ping() { ++pings; }
};
// Ties the message names to member functions. SendMessage looks up these strings, so renaming a
// method without its string changes nothing for callers, while changing the string breaks them.
PATROL_COMPONENT(Receiver, t) {
    t.handler("Hit", &Receiver::Hit);
    t.handler("Ping", &Receiver::Ping);
}

class LifecycleTest : public EngineTest {
  protected:
    // Registers a scene without loading it. The builder runs later, when the engine loads that
    // name, so it captures the text by value rather than by reference to the caller's string.
    void load_json(const std::string& name, const std::string& text) {
        engine.register_scene(name, [text](platform::Engine& e) {
            auto errors = platform::build_scene(e, platform::Json::parse(text), name_of(text));
            std::string s;
            // Joins the errors into one string, one per line. An empty result means the scene was
            // built without errors.
            for (auto& x : errors)
                s += x + "\n";
            return s;
        });
    }
    static std::string name_of(const std::string&) { return "scenes/Test.json"; }
};

TEST_F(LifecycleTest, OneFrameRunsItsPhasesInOrder) {
    // Adds a routine and a repeating call to the recorded calls, so all the phases of a frame land
    // in one trace.
    struct Phases : Recorder {
        Routine r() {
            // Suspends before writing anything, so Start itself leaves no routine line. Started
            // from Start, the routine still resumes in the same frame, after LateUpdate.
            co_await platform::next_frame();
            trace().push_back(n() + "routine");
        }
        void Start() override {
            Recorder::Start();
            StartCoroutine(r());
            // Zero delay and zero interval make the call due at once, yet it fires just once in
            // the frame instead of looping.
            InvokeRepeating([this] { trace().push_back(n() + "invoke"); }, 0.0f, 0.0f);
        }
    };
    GameObject& a = make("A");
    a.AddComponent<Phases>();
    trace().clear();  // Awake and OnEnable ran when it was added
    engine.frame(0.02);
    std::vector<std::string> want = {"A.Start",   "A.FixedUpdate", "A.Update", "A.LateUpdate",
                                     "A.routine", "A.invoke",      "A.OnGUI"};
    EXPECT_EQ(trace(), want);
}

TEST_F(LifecycleTest, NoPhysicsStepAtScaleZeroAndOnePerFrameAtScaleOne) {
    make("A").AddComponent<Recorder>();
    auto fixed_count = [] {
        return std::count(trace().begin(), trace().end(), std::string("A.FixedUpdate"));
    };
    engine.set_timeScale(0);
    frames(10);
    EXPECT_EQ(fixed_count(), 0);
    engine.set_timeScale(1);
    frames(10);
    EXPECT_EQ(fixed_count(), 10);
    // Ten frames of 0.02 s at half scale advance 0.1 s of game time, which is five steps of 0.02
    // s, so the total goes from 10 to 15.
    engine.set_timeScale(0.5f);
    frames(10);
    EXPECT_EQ(fixed_count(), 15);
}

TEST_F(LifecycleTest, SceneLoadIsDeferredAndCreatesEverythingBeforeAnyStart) {
    load_json("Test", R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder"}, {"type": "NeedsSingleton"}]},
        {"name": "B", "components": [{"type": "Recorder"}],
         "children": [{"name": "C", "components": [{"type": "Recorder"}]}]},
        {"name": "S", "components": [{"type": "Singleton"}]},
        {"name": "Off", "active": false, "components": [{"type": "Recorder"}]}
    ]})");
    // Clears what an earlier test may have left, which would otherwise let the check on
    // saw_instance pass for the wrong reason.
    Singleton::instance = nullptr;
    engine.LoadScene("Test");
    // LoadScene just records the request: no component was created and the scene name is still
    // empty until the next frame.
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(engine.scene_name(), "");
    engine.frame(0.02);
    EXPECT_EQ(engine.scene_name(), "Test");
    // Six creation lines and three Start lines come first. Awake and OnEnable run in pairs for
    // each object, parent before child, and Start follows only after the whole scene exists.
    std::vector<std::string> first(trace().begin(), trace().begin() + 9);
    std::vector<std::string> want = {"A.Awake",    "A.OnEnable", "B.Awake", "B.OnEnable", "C.Awake",
                                     "C.OnEnable", "A.Start",    "B.Start", "C.Start"};
    EXPECT_EQ(first, want);
    // The singleton's object S comes after A in the file, so A's Start can see it only if creation
    // is finished for all objects first.
    EXPECT_TRUE(engine.Find("A")->GetComponent<NeedsSingleton>()->saw_instance);
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. The inactive object must get no call at all, not even Awake.
    for (auto& line : trace())
        EXPECT_EQ(line.rfind("Off.", 0), std::string::npos) << line;
}

TEST_F(LifecycleTest, LastLoadRequestOfAFrameWinsAndTheOldSceneIsTornDown) {
    load_json("One", R"({"objects": [{"name": "One", "components": [{"type": "Recorder"}]}]})");
    load_json("Two", R"({"objects": [{"name": "Two", "components": [{"type": "Recorder"}]}]})");
    engine.load_scene_now("One");
    trace().clear();
    engine.LoadScene("Two");
    // Replaces the request for Two. The winner has the same name as the loaded scene, and the old
    // objects are still torn down and built anew, not kept.
    engine.LoadScene("One");
    engine.frame(0.02);
    EXPECT_EQ(engine.scene_name(), "One");
    EXPECT_EQ(trace()[0], "One.OnDisable");
    EXPECT_EQ(trace()[1], "One.OnDestroy");
    EXPECT_EQ(engine.FindAny("One")->GetComponent<Recorder>() != nullptr, true);
}

TEST_F(LifecycleTest, ActivatedMidFrameStartsBeforeItsFirstUpdate) {
    struct Activator : platform::Component {
        GameObject* target = nullptr;
        void Update() override {
            if (target && !target->activeSelf()) target->SetActive(true);
        }
    };
    GameObject& off = make("Late");
    off.AddComponent<Recorder>();
    // The component was added while the object was active, so it has been created but not started.
    // Its Start is still owed when it comes back.
    off.SetActive(false);
    GameObject& a = make("Activator");
    a.AddComponent<Activator>()->target = &off;
    trace().clear();
    engine.frame(0.02);  // activated during Update: Start and Update wait for the next frame
    engine.frame(0.02);
    // Iterators into the same vector compare by position, so a smaller one means an earlier call.
    // No trace may be written between these searches and the comparisons, as growth could
    // invalidate them.
    auto start = std::find(trace().begin(), trace().end(), "Late.Start");
    auto update = std::find(trace().begin(), trace().end(), "Late.Update");
    auto fixed = std::find(trace().begin(), trace().end(), "Late.FixedUpdate");
    ASSERT_NE(start, trace().end());
    EXPECT_LT(start, update);
    EXPECT_LT(start, fixed);
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "Late.Start"), 1);
}

TEST_F(LifecycleTest, ComponentsAddedDuringUpdateWaitForTheNextFrame) {
    struct Spawner : platform::Component {
        int spawned = 0;
        void Update() override {
            // The counter allows one spawn, on the first Update. Without it the second frame would
            // create another object and the counts below would no longer speak of a single one.
            if (spawned++ == 0) engine().CreateObject("Spawned").AddComponent<Recorder>();
        }
    };
    make("S").AddComponent<Spawner>();
    engine.frame(0.02);
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "Spawned.Update"), 0);
    engine.frame(0.02);
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "Spawned.Update"), 1);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    GameObject& a = make("A");
    GameObject& child = make("Child", &a);
    Recorder* r = child.AddComponent<Recorder>();
    // These references watch the child and its component, not the object passed to Destroy, so
    // they show that removal reaches the whole tree and that references turn empty by themselves.
    platform::Ref<GameObject> ref(&child);
    platform::Ref<Recorder> rref(r);
    // Marks its victim and looks it up in the same call, before the removal has happened. The
    // pointer is then cleared so that the second frame does not touch a destroyed object.
    struct Killer : platform::Component {
        GameObject* victim = nullptr;
        bool found_after = true;
        void Update() override {
            if (!victim) return;
            engine().Destroy(victim);
            found_after = engine().Find("A") != nullptr;
            victim = nullptr;
        }
    };
    Killer& k = *make("K").AddComponent<Killer>();
    k.victim = &a;
    trace().clear();
    engine.frame(0.02);
    EXPECT_FALSE(k.found_after) << "lookups skip an object marked for removal";
    // It still got this frame's calls up to the end, then went, children with it.
    EXPECT_NE(std::find(trace().begin(), trace().end(), "Child.OnDestroy"), trace().end());
    EXPECT_FALSE(ref);
    EXPECT_FALSE(rref);
    EXPECT_EQ(engine.FindAny("Child"), nullptr);
    engine.frame(0.02);
    // The one Update is from the first frame. The second frame adds none, as the child is gone by
    // then.
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "Child.Update"), 1);
}

TEST_F(LifecycleTest, DestroyingAnObjectFromTheDestroyCallsOfItsTreeIsSafe) {
    // While P goes, its children's destroy calls destroy, at once, a later sibling, the object
    // being destroyed itself, and P: each object is destroyed once, and all of them go.
    struct Wrecker : platform::Component {
        // Set after the component is added, so each object can get its own action to run in the
        // middle of teardown.
        std::function<void()> then;
        void OnDestroy() override {
            trace().push_back(gameObject().name() + ".OnDestroy");
            if (then) then();
        }
    };
    GameObject& p = make("P");
    GameObject& a = make("A", &p);
    GameObject& b = make("B", &p);
    GameObject& c = make("C", &p);
    make("D", &b).AddComponent<Recorder>();
    platform::Ref<GameObject> pref(&p), bref(&b), cref(&c);
    a.AddComponent<Wrecker>()->then = [this, &b] { engine.DestroyImmediate(&b); };
    GameObject* cp = &c;
    GameObject* pp = &p;
    c.AddComponent<Wrecker>()->then = [this, cp, pp] {
        engine.DestroyImmediate(cp);
        engine.DestroyImmediate(pp);
    };
    p.AddComponent<Recorder>();
    trace().clear();
    engine.DestroyImmediate(&p);
    // P's children go in order. A's call destroys B, which takes D with it, so D's lines come
    // before C's. C's calls name itself and P, both already going, and add no lines. P's own
    // component goes last. A and C show no OnDisable because Wrecker does not record it.
    EXPECT_EQ(trace(), (std::vector<std::string>{"A.OnDestroy", "D.OnDisable", "D.OnDestroy",
                                                 "C.OnDestroy", "P.OnDisable", "P.OnDestroy"}));
    EXPECT_FALSE(pref);
    EXPECT_FALSE(bref);
    EXPECT_FALSE(cref);
    EXPECT_TRUE(engine.all_objects().empty());
}

TEST_F(LifecycleTest, InstantiateRepointsReferencesIntoTheCopy) {
    GameObject& outside = make("Outside");
    GameObject& tmpl = make("Template");
    GameObject& part = make("Part", &tmpl);
    Recorder* rec = part.AddComponent<Recorder>();
    Linker* link = tmpl.AddComponent<Linker>();
    link->target = &part;
    link->recorder = rec;
    link->number = 42;
    // A second Linker, on the child, points outside the template, so one copy covers both kinds of
    // reference.
    Linker* out_link = part.AddComponent<Linker>();
    out_link->target = &outside;

    // The copy is made in two senses at once: new objects are created, and references whose target
    // lies inside the template are moved to the matching new object.
    GameObject* copy = engine.Instantiate(tmpl);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Template(Clone)");
    // The path is relative to the copy. The test for null avoids dereferencing a failed lookup,
    // and the assertion below reports it.
    GameObject* copied_part =
        copy->transform().Find("Part") ? &copy->transform().Find("Part")->gameObject() : nullptr;
    ASSERT_NE(copied_part, nullptr);
    Linker* cl = copy->GetComponent<Linker>();
    EXPECT_EQ(cl->number, 42);
    EXPECT_EQ(cl->target.get(), copied_part);
    EXPECT_EQ(cl->recorder.get(), copied_part->GetComponent<Recorder>());
    EXPECT_NE(cl->recorder.get(), rec);
    // A reference to something outside the template keeps pointing there.
    EXPECT_EQ(copied_part->GetComponent<Linker>()->target.get(), &outside);
    // The original is untouched.
    EXPECT_EQ(link->target.get(), &part);
}

TEST_F(LifecycleTest, InstantiateUnderAPlaceInsideTheOriginalCopiesItOnce) {
    // A copy hung inside its own original (a spawner copying its holder under one of its
    // points): the copy holds the original's tree as it was, once.
    for (bool under_point : {false, true}) {
        SCOPED_TRACE(under_point ? "under its point" : "under the original itself");
        GameObject& tmpl = make("Holder");
        GameObject& arm = make("Arm", &tmpl);
        GameObject& point = make("Point", &arm);
        point.AddComponent<Recorder>();
        GameObject* parent = under_point ? &point : &tmpl;
        // Objects of the first pass stay in the engine, so the count is taken afresh: 3 before the
        // first copy and 9 before the second. The growth is 3 each time.
        size_t before = engine.all_objects().size();
        GameObject* copy = engine.Instantiate(tmpl, parent);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->transform().parent(), &parent->transform());
        EXPECT_EQ(engine.all_objects().size() - before, 3u);  // Holder, Arm, Point
        ASSERT_NE(copy->transform().Find("Arm/Point"), nullptr);
        // The copied Point must be a leaf. If the new copy were hung in place before the tree was
        // read, it would turn up here as a child of its own copy.
        EXPECT_EQ(copy->transform().Find("Arm/Point")->childCount(), 0);
        EXPECT_NE(copy->transform().Find("Arm/Point")->gameObject().GetComponent<Recorder>(),
                  nullptr);
    }
}

TEST_F(LifecycleTest, LookupsByPathTagAndClass) {
    GameObject& canvas = make("Canvas");
    GameObject& panel = make("pnPause", &canvas);
    GameObject& btn = make("btnResume", &panel);
    btn.set_tag("Player");
    panel.AddComponent<Recorder>();
    EXPECT_EQ(engine.Find("Canvas/pnPause/btnResume"), &btn);
    // A bare name finds an object at any depth, not just a root.
    EXPECT_EQ(engine.Find("btnResume"), &btn);
    EXPECT_EQ(engine.FindWithTag("Player"), &btn);
    EXPECT_EQ(engine.FindObjectOfType<Recorder>(), panel.GetComponent<Recorder>());
    // Turning the panel off hides its whole branch from the lookups. The button's own flag is not
    // changed, so activeInHierarchy is the one to ask.
    panel.SetActive(false);
    EXPECT_FALSE(btn.activeInHierarchy());
    EXPECT_EQ(engine.Find("Canvas/pnPause/btnResume"), nullptr);
    // FindAny also returns inactive objects, as does a path search from a transform below.
    EXPECT_EQ(engine.FindAny("Canvas/pnPause/btnResume"), &btn);
    EXPECT_EQ(engine.FindWithTag("Player"), nullptr);
    EXPECT_EQ(engine.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(canvas.transform().Find("pnPause/btnResume"), &btn.transform());
}

TEST_F(LifecycleTest, SendMessageReachesEveryReceiverAndReportsAMissingOne) {
    GameObject& o = make("O");
    Receiver* a = o.AddComponent<Receiver>();
    Receiver* b = o.AddComponent<Receiver>();
    // A component without handlers on the same object must neither block delivery nor count as a
    // receiver.
    o.AddComponent<Recorder>();
    EXPECT_TRUE(o.SendMessage("Hit", 3));
    EXPECT_EQ(a->got, 3);
    EXPECT_EQ(b->got, 3);
    EXPECT_TRUE(o.SendMessage("Ping"));
    EXPECT_EQ(a->pings, 1);

    EXPECT_FALSE(o.SendMessage("Missing", 1));
    EXPECT_EQ(engine.log().count("SendMessage Missing has no receiver!"), 1);
    // The result is still false, but nothing is logged, so the count stays at 1.
    EXPECT_FALSE(o.SendMessage("Missing", 1, /*require_receiver=*/false));
    EXPECT_EQ(engine.log().count("SendMessage Missing has no receiver!"), 1);
}

TEST_F(LifecycleTest, RandomRangeIsSeededAndKeepsItsBounds) {
    // Two engines with the default seed must give the same sequence, so a run can be repeated.
    platform::Engine a, b;
    std::vector<int> xs, ys;
    for (int i = 0; i < 200; ++i) {
        xs.push_back(a.RandomRange(0, 5));
        ys.push_back(b.RandomRange(0, 5));
    }
    EXPECT_EQ(xs, ys);
    EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 0);
    // The upper bound is exclusive for integers: RandomRange(0, 5) gives 0 to 4. Both ends must
    // turn up within the 200 draws.
    EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 4);
}

}  // namespace
}  // namespace coretest
