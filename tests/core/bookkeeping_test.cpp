// The engine's bookkeeping under change: the per-call lists while they are walked, routines and
// calls that end in any order, the wake entries they leave, the world poses transforms keep, and
// references resolved at load.

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/numbered.h"

namespace coretest {
namespace {

using platform::Component;
using platform::GameObject;
using platform::Quaternion;
using platform::Routine;
using platform::RoutineId;
using platform::Vector3;

// Writes "<object>.<call>" for the per-frame calls.
struct Caller : Component {
    std::string n() const { return gameObject().name() + "."; }
    void FixedUpdate() override { trace().push_back(n() + "Fixed"); }
    void Update() override { trace().push_back(n() + "Update"); }
    void LateUpdate() override { trace().push_back(n() + "Late"); }
    void OnGUI() override { trace().push_back(n() + "GUI"); }
};
PATROL_COMPONENT(Caller, t) {}

// Only LateUpdate: it sits in one list, between the others in creation order.
struct LateOnly : Component {
    void LateUpdate() override { trace().push_back(gameObject().name() + ".Late"); }
};
PATROL_COMPONENT(LateOnly, t) {}

std::vector<std::string> only(const std::string& suffix) {
    std::vector<std::string> out;
    for (auto& s : trace())
        if (s.size() > suffix.size() &&
            s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(s.substr(0, s.size() - suffix.size()));
    return out;
}

struct Holder : Component {
    platform::Ref<GameObject> target;
    template <class V>
    void fields(V& v) {
        v("target", target);
    }
};
PATROL_COMPONENT(Holder, t) {}

class BookkeepingTest : public EngineTest {};

TEST_F(BookkeepingTest, ChangesDuringAPassFollowTheWalkingRule) {
    // During its Update, M destroys B at once, defers the destruction of D, disables E,
    // activates F, and creates G: B gets nothing more, D its calls up to the end of the frame,
    // E nothing more, F and G nothing before the next frame.
    struct Mutator : Component {
        GameObject *b = nullptr, *d = nullptr, *f = nullptr;
        Component* e = nullptr;
        bool armed = false;
        void Update() override {
            trace().push_back("M.Update");
            if (!armed) return;
            armed = false;
            engine().DestroyImmediate(b);
            engine().Destroy(d);
            e->set_enabled(false);
            f->SetActive(true);
            engine().CreateObject("G").AddComponent<Caller>();
        }
    };
    make("A").AddComponent<Caller>();
    Mutator& m = *make("M").AddComponent<Mutator>();
    m.b = &make("B");
    m.b->AddComponent<Caller>();
    make("C").AddComponent<LateOnly>();
    m.d = &make("D");
    m.d->AddComponent<Caller>();
    m.e = make("E").AddComponent<Caller>();
    m.f = &make("F");
    m.f->AddComponent<Caller>();
    m.f->SetActive(false);
    engine.frame(0.02);  // every Start
    trace().clear();
    m.armed = true;
    engine.frame(0.02);
    EXPECT_EQ(only(".Update"), (std::vector<std::string>{"A", "M", "D"}));
    EXPECT_EQ(only(".Late"), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(only(".GUI"), (std::vector<std::string>{"A", "D"}));
    trace().clear();
    engine.frame(0.02);
    EXPECT_EQ(only(".Fixed"), (std::vector<std::string>{"A", "F", "G"}));
    EXPECT_EQ(only(".Update"), (std::vector<std::string>{"A", "M", "F", "G"}));
    EXPECT_EQ(only(".Late"), (std::vector<std::string>{"A", "C", "F", "G"}));
    EXPECT_EQ(only(".GUI"), (std::vector<std::string>{"A", "F", "G"}));
}

// Components of one type next to each other are walked as one run: the walking rule holds inside
// a run too, and a type whose override is private still gets its calls, in creation order.
struct Chain : Component {
    GameObject *next = nullptr, *spare = nullptr;
    Component* after_next = nullptr;
    bool armed = false;
    void Update() override {
        trace().push_back(gameObject().name() + ".Update");
        if (!armed) return;
        armed = false;
        engine().DestroyImmediate(next);
        after_next->set_enabled(false);
        spare->SetActive(true);
        engine().CreateObject("New").AddComponent<Chain>();
    }
};
PATROL_COMPONENT(Chain, t) {}

class Hidden : public Component {
    void Update() override { trace().push_back(gameObject().name() + ".Update"); }
};

TEST_F(BookkeepingTest, RunsOfOneTypeKeepTheWalkingRule) {
    Chain& a = *make("A").AddComponent<Chain>();
    a.next = &make("B");
    a.next->AddComponent<Chain>();
    a.after_next = make("C").AddComponent<Chain>();
    a.spare = &make("S");
    a.spare->AddComponent<Chain>();
    a.spare->SetActive(false);
    make("D").AddComponent<Caller>();
    make("E").AddComponent<Chain>();
    make("H1").AddComponent<Hidden>();
    make("H2").AddComponent<Hidden>();
    make("F").AddComponent<Chain>();
    engine.frame(0.02);
    EXPECT_EQ(only(".Update"),
              (std::vector<std::string>{"A", "B", "C", "D", "E", "H1", "H2", "F"}));
    trace().clear();
    a.armed = true;
    engine.frame(0.02);
    EXPECT_EQ(only(".Update"), (std::vector<std::string>{"A", "D", "E", "H1", "H2", "F"}));
    trace().clear();
    engine.frame(0.02);
    EXPECT_EQ(only(".Update"),
              (std::vector<std::string>{"A", "S", "D", "E", "H1", "H2", "F", "New"}));
}

TEST_F(BookkeepingTest, CallOrderFollowsCreationThroughManyDestroysAndCreates) {
    // A model of the live components in creation order, against the Update and LateUpdate
    // passes, while random ones are destroyed (at once or at the end of the frame) and new ones
    // are made, frame after frame: the lists keep their order through holes and compaction.
    std::mt19937 rng(7);
    std::vector<GameObject*> model;
    int next = 0;
    auto add = [&](bool late_only) {
        GameObject& o = make(std::string("O").append(std::to_string(next++)));
        if (late_only) {
            o.AddComponent<LateOnly>();
        } else {
            o.AddComponent<Caller>();
        }
        model.push_back(&o);
    };
    for (int i = 0; i < 60; ++i)
        add(i % 5 == 0);
    for (int f = 0; f < 12; ++f) {
        int kills = static_cast<int>(rng() % 12);
        for (int k = 0; k < kills && !model.empty(); ++k) {
            size_t at = rng() % model.size();
            if (rng() % 2) {
                engine.DestroyImmediate(model[at]);
            } else {
                engine.Destroy(model[at]);
            }
            model.erase(model.begin() + static_cast<long>(at));
        }
        int adds = static_cast<int>(rng() % 8);
        for (int a = 0; a < adds; ++a)
            add(rng() % 4 == 0);
        engine.frame(0.02);  // the new ones start
        trace().clear();
        engine.frame(0.02);
        std::vector<std::string> updates, lates;
        for (GameObject* o : model) {
            if (o->GetComponent<Caller>()) updates.push_back(o->name());
            lates.push_back(o->name());
        }
        ASSERT_EQ(only(".Update"), updates) << "frame " << f;
        ASSERT_EQ(only(".Late"), lates) << "frame " << f;
    }
}

struct Runner : Component {
    std::vector<int>* out = nullptr;
    Routine after(double seconds, int tag) {
        co_await platform::wait_seconds(seconds);
        out->push_back(tag);
    }
    Routine frames_then(int n, int tag) {
        for (int i = 0; i < n; ++i)
            co_await platform::next_frame();
        out->push_back(tag);
    }
};
PATROL_COMPONENT(Runner, t) {}

TEST_F(BookkeepingTest, RoutinesOfOneComponentEndAndStopInAnyOrder) {
    // 200 routines on one component, finishing on their own in a shuffled order while others
    // are stopped by id: exactly the ones not stopped finish, and StopAllCoroutines at the end
    // ends exactly the rest.
    std::vector<int> done;
    Runner& r = *make("R").AddComponent<Runner>();
    r.out = &done;
    std::mt19937 rng(3);
    std::vector<RoutineId> ids;
    std::vector<int> frames_of;
    for (int i = 0; i < 200; ++i) {
        int n = 1 + static_cast<int>(rng() % 30);
        frames_of.push_back(n);
        ids.push_back(r.StartCoroutine(r.frames_then(n, i)));
    }
    std::vector<bool> stopped(200, false);
    for (int f = 1; f <= 20; ++f) {
        for (int k = 0; k < 5; ++k) {
            size_t i = rng() % 200;
            r.StopCoroutine(ids[i]);  // stopping one that ended already does nothing
            if (frames_of[i] >= f) stopped[i] = true;
        }
        frames(1);
    }
    r.StopAllCoroutines();
    EXPECT_EQ(engine.scheduler().waiting_routines(), 0u);
    std::vector<int> want;
    for (int i = 0; i < 200; ++i)
        if (!stopped[i] && frames_of[i] <= 20) want.push_back(i);
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, want);
}

TEST_F(BookkeepingTest, RoutinesChangedByRoutinesWhileTheyResume) {
    // Due in the same frame: the first stops the second (which never resumes) and starts a
    // third, whose timed wait of one frame ends on the next frame, not this one. A routine that
    // stops itself ends at its wait.
    struct Chain : Component {
        std::vector<std::string> log;
        RoutineId second;
        Routine first() {
            co_await platform::wait_seconds(0.02);
            log.push_back("first");
            StopCoroutine(second);
            StartCoroutine(third());
        }
        Routine victim() {
            co_await platform::wait_seconds(0.02);
            log.push_back("second");
        }
        Routine third() {
            log.push_back("third starts");
            co_await platform::wait_seconds(0.02);
            log.push_back("third resumes");
        }
        Routine self_stop(RoutineId* me) {
            co_await platform::next_frame();
            log.push_back("self");
            StopCoroutine(*me);
            co_await platform::next_frame();
            log.push_back("self again");
        }
    };
    Chain& c = *make("C").AddComponent<Chain>();
    c.StartCoroutine(c.first());
    c.second = c.StartCoroutine(c.victim());
    RoutineId me;
    me = c.StartCoroutine(c.self_stop(&me));
    frames(1);
    EXPECT_EQ(c.log, (std::vector<std::string>{"first", "third starts", "self"}));
    EXPECT_EQ(engine.scheduler().waiting_routines(), 1u);
    frames(3);
    EXPECT_EQ(c.log, (std::vector<std::string>{"first", "third starts", "self", "third resumes"}));
    EXPECT_EQ(engine.scheduler().waiting_routines(), 0u);
}

TEST_F(BookkeepingTest, StoppedRoutinesAndCancelledCallsGiveUpTheirWakeEntries) {
    // Timed waits spread over two seconds (in the wheel and beyond it): after every stop the
    // queue holds at most twice the live routines, and the survivors still wake in time order.
    std::vector<int> woke;
    Runner& r = *make("R").AddComponent<Runner>();
    r.out = &woke;
    std::vector<RoutineId> ids;
    for (int i = 0; i < 1000; ++i)
        ids.push_back(r.StartCoroutine(r.after(0.002 * (1000 - i), i)));
    EXPECT_EQ(engine.scheduler().routine_wake_entries(), 1000u);
    int over = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 0) continue;
        r.StopCoroutine(ids[static_cast<size_t>(i)]);
        if (engine.scheduler().routine_wake_entries() > 2 * engine.scheduler().waiting_routines())
            ++over;
    }
    EXPECT_EQ(over, 0) << "stops after which the queue held more than twice the live routines";
    EXPECT_EQ(engine.scheduler().waiting_routines(), 100u);
    frames(110);
    std::vector<int> want;
    for (int i = 990; i >= 0; i -= 10)
        want.push_back(i);
    EXPECT_EQ(woke, want);
    EXPECT_EQ(engine.scheduler().routine_wake_entries(), 0u);

    // Repeating calls, one per object, cancelled by switching their objects off.
    std::vector<GameObject*> objs;
    std::vector<int> fired;
    for (int i = 0; i < 300; ++i) {
        GameObject& o = make(std::string("I").append(std::to_string(i)));
        Runner* c = o.AddComponent<Runner>();
        c->InvokeRepeating([&fired, i] { fired.push_back(i); }, 0.01f * static_cast<float>(i + 1),
                           5.0f);
        objs.push_back(&o);
    }
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) continue;
        objs[static_cast<size_t>(i)]->SetActive(false);
        EXPECT_LE(engine.scheduler().invoke_wake_entries(),
                  2 * static_cast<size_t>(300 - (i - i / 3)))
            << "after " << i;
    }
    frames(160);  // 3.2 s: every survivor once, in the order of their delays
    std::vector<int> want_calls;
    for (int i = 0; i < 300; i += 3)
        want_calls.push_back(i);
    EXPECT_EQ(fired, want_calls);
}

TEST_F(BookkeepingTest, WorldPosesFollowEveryChangeOfTheChain) {
    // A chain of four under a root; each change below is made after every world value has been
    // read (and kept), then every world value must equal the one worked out from the locals.
    GameObject& root = make("Root");
    GameObject& a = make("A", &root);
    GameObject& b = make("B", &a);
    GameObject& c = make("C", &b);
    GameObject& other = make("Other");
    other.transform().set_localPosition({5, -1, 2});
    other.transform().set_localRotation(Quaternion::Euler({0, 90, 0}));
    other.transform().set_localScale({2, 2, 2});
    std::vector<GameObject*> all{&root, &a, &b, &c, &other};
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->transform().set_localPosition({float(i), 1, -float(i)});
        all[i]->transform().set_localRotation(Quaternion::Euler({10.0f * float(i), 20, 0}));
        all[i]->transform().set_localScale({1, 1.5f, 1});
    }
    // Worked out afresh, in the order of the uncached arithmetic.
    std::function<Quaternion(const platform::Transform&)> rotation =
        [&](const platform::Transform& t) {
            return t.parent() ? rotation(*t.parent()) * t.localRotation() : t.localRotation();
        };
    auto scale = [](const platform::Transform& t) {
        Vector3 s = t.localScale();
        for (auto* p = t.parent(); p; p = p->parent())
            s = Vector3::Scale(s, p->localScale());
        return s;
    };
    auto same_quat = [](Quaternion x, Quaternion y) {
        return x.x == y.x && x.y == y.y && x.z == y.z && x.w == y.w;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"root local position",
         [&] {
             root.transform().set_localPosition({3, 0, 0});
         }},
        {"middle rotation",
         [&] {
             a.transform().set_localRotation(Quaternion::Euler({0, 45, 0}));
         }},
        {"middle scale",
         [&] {
             b.transform().set_localScale({2, 1, 0.5f});
         }},
        {"middle Euler angles",
         [&] {
             a.transform().set_localEulerAngles({5, 5, 5});
         }},
        {"world position of a middle",
         [&] {
             b.transform().set_position({1, 2, 3});
         }},
        {"world rotation of a middle",
         [&] {
             a.transform().set_rotation(Quaternion::Euler({0, 0, 30}));
         }},
        {"local Rotate",
         [&] {
             root.transform().Rotate({0, 15, 0});
         }},
        {"world Rotate",
         [&] {
             b.transform().Rotate({15, 0, 0}, true);
         }},
        {"Translate",
         [&] {
             a.transform().Translate({0, 1, 0});
         }},
        {"reparent keeping the world pose", [&] { b.transform().SetParent(&other.transform()); }},
        {"reparent with the local pose", [&] { b.transform().SetParent(&a.transform(), false); }},
        {"to the root", [&] { a.transform().SetParent(nullptr); }},
        {"new parent moves",
         [&] {
             other.transform().set_localPosition({-4, 0, 1});
         }},
    };
    for (auto& ch : changes) {
        for (GameObject* o : all) {  // keep every value
            (void)o->transform().position();
            (void)o->transform().rotation();
            (void)o->transform().lossyScale();
        }
        ch.apply();
        for (GameObject* o : all) {
            const platform::Transform& t = o->transform();
            Vector3 want =
                t.parent() ? t.parent()->TransformPoint(t.localPosition()) : t.localPosition();
            EXPECT_TRUE(t.position() == want) << ch.what << ": position of " << o->name();
            EXPECT_TRUE(same_quat(t.rotation(), rotation(t)))
                << ch.what << ": rotation of " << o->name();
            EXPECT_TRUE(t.lossyScale() == scale(t)) << ch.what << ": scale of " << o->name();
        }
    }
}

TEST_F(BookkeepingTest, LookupsByNameAndPathFollowEveryChangeOfTheScene) {
    // Random changes to a scene of few names (so most are borne many times); after each, every
    // lookup must give what a search over all_objects() in scene order gives.
    auto search = [&](std::string_view path, bool active_only, int& count) -> GameObject* {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        std::string_view rest =
            slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        GameObject* found = nullptr;
        count = 0;
        for (GameObject* o : engine.all_objects()) {
            if (o->name() != head || (active_only && !o->activeInHierarchy())) continue;
            ++count;
            GameObject* target = o;
            if (!rest.empty()) {
                platform::Transform* t = o->transform().Find(rest);
                target = t ? &t->gameObject() : nullptr;
                if (target && active_only && !target->activeInHierarchy()) target = nullptr;
            }
            if (!found) found = target;
        }
        return found;
    };
    const std::vector<std::string> names = {"A", "B", "C", "A(Clone)"};
    const char* paths[] = {"A",   "B",        "C",          "A/B", "B/A",  "A/A/C",
                           "C/B", "A(Clone)", "A(Clone)/C", "A/",  "Nope", "B/Nope"};
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<platform::Id> ids;
    auto live = [&] {
        std::vector<GameObject*> out;
        for (platform::Id id : ids)
            if (GameObject* o = engine.object(id)) out.push_back(o);
        return out;
    };
    for (int step = 0; step < 600; ++step) {
        std::vector<GameObject*> objs = live();
        const size_t op = objs.empty() ? 0 : pick(8);
        GameObject* o = objs.empty() ? nullptr : objs[pick(objs.size())];
        GameObject* other = objs.empty() ? nullptr : objs[pick(objs.size())];
        std::string what;
        switch (op) {
            case 0:
            case 1:
                what = "create";
                ids.push_back(make(names[pick(names.size())], pick(3) ? other : nullptr).id());
                break;
            case 2:
                what = "rename";
                o->set_name(names[pick(names.size())]);
                break;
            case 3:
                what = "reparent";
                o->transform().SetParent(pick(4) ? &other->transform() : nullptr);
                break;
            case 4:
                what = "activate";
                o->SetActive(!o->activeSelf());
                break;
            case 5:
                what = "destroy at the end of the frame";
                engine.Destroy(o);
                break;
            case 6:
                what = pick(2) ? "end the frame" : "destroy now";
                if (what == "end the frame")
                    frames(1);
                else
                    engine.DestroyImmediate(o);
                break;
            case 7:
                what = "copy";
                // (Never into the original itself: the copy would keep copying itself.)
                if (other->transform().IsChildOf(o->transform())) other = nullptr;
                if (GameObject* copy = engine.Instantiate(*o, pick(2) ? other : nullptr))
                    ids.push_back(copy->id());
                break;
        }
        for (const char* path : paths) {
            int want_count = 0, got_count = -1;
            GameObject* want_any = search(path, false, want_count);
            EXPECT_EQ(engine.FindAny(path, &got_count), want_any)
                << step << " " << what << ": " << path;
            EXPECT_EQ(got_count, want_count) << step << " " << what << ": " << path;
            EXPECT_EQ(engine.Find(path), search(path, true, want_count))
                << step << " " << what << ": " << path;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(engine.all_objects().size(), 20u);  // the scene grew enough to hold many twins
}

TEST_F(BookkeepingTest, LookupsAmongThousandsOfNamesThroughBurstsOfChange) {
    // Many distinct names, so that the index grows, its runs of slots meet and wrap round its
    // end, and removals move slots back over holes; bursts of creation with no lookup between
    // go into the index all at once. After each burst every name must give its own count.
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<platform::Id> ids;
    std::map<std::string, int> borne;  // name -> live objects bearing it
    auto name_of = [&](size_t i) { return test_support::Numbered("N", static_cast<long long>(i)); };
    const size_t kNames = 2500;
    for (int burst = 0; burst < 40; ++burst) {
        const size_t changes = 1 + pick(400);
        for (size_t k = 0; k < changes; ++k) {
            const size_t op = ids.empty() ? 0 : pick(6);  // more made than destroyed
            if (op <= 2) {
                std::string name = name_of(pick(kNames));
                ++borne[name];
                ids.push_back(make(name).id());
                continue;
            }
            const size_t at = pick(ids.size());
            GameObject* o = engine.object(ids[at]);
            if (--borne[o->name()] == 0) borne.erase(o->name());
            if (op == 3) {
                std::string name = name_of(pick(kNames));
                ++borne[name];
                o->set_name(name);
            } else {
                engine.DestroyImmediate(o);
                ids[at] = ids.back();
                ids.pop_back();
            }
        }
        for (size_t i = 0; i < kNames; ++i) {
            const std::string name = name_of(i);
            auto it = borne.find(name);
            const int want = it == borne.end() ? 0 : it->second;
            int got = -1;
            GameObject* found = engine.FindAny(name, &got);
            ASSERT_EQ(got, want) << "burst " << burst << ": " << name;
            ASSERT_EQ(found != nullptr, want > 0) << "burst " << burst << ": " << name;
            if (found) {
                ASSERT_EQ(found->name(), name);
            }
        }
    }
    EXPECT_GT(borne.size(), 800u);  // the index held many names at once
}

TEST_F(BookkeepingTest, ChildrenKeepTheirOrderAsTheyAreTakenOutFromAnyPlace) {
    // Taken out from the front (as destroying a parent does), from the middle and from the end,
    // with more added between: the list is always what a plain ordered list would be.
    GameObject& p = make("P");
    std::vector<platform::Transform*> want;
    auto add = [&](int i) {
        want.push_back(&make(test_support::Numbered("K", i), &p).transform());
    };
    auto check = [&](const std::string& when) {
        const platform::Transform& t = p.transform();
        ASSERT_EQ(t.childCount(), static_cast<int>(want.size())) << when;
        std::vector<platform::Transform*> got(t.children().begin(), t.children().end());
        EXPECT_EQ(got, want) << when;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(t.GetChild(static_cast<int>(i)), want[i]) << when;
        std::vector<platform::Transform*> back(t.children().rbegin(), t.children().rend());
        EXPECT_EQ(back, std::vector<platform::Transform*>(want.rbegin(), want.rend())) << when;
    };
    for (int i = 0; i < 40; ++i)
        add(i);
    for (int i = 0; i < 25; ++i) {
        want.front()->SetParent(nullptr);
        want.erase(want.begin());
        check("front " + std::to_string(i));
    }
    for (int i = 40; i < 50; ++i)
        add(i);
    engine.DestroyImmediate(&want[3]->gameObject());
    want.erase(want.begin() + 3);
    check("middle");
    engine.DestroyImmediate(&want.back()->gameObject());
    want.pop_back();
    check("end");

    // While the parent goes, each child's destroy call sees itself and the children after it.
    struct Counter : Component {
        void OnDestroy() override {
            trace().push_back(std::to_string(transform().parent()->childCount()));
        }
    };
    for (platform::Transform* k : want)
        k->gameObject().AddComponent<Counter>();
    trace().clear();
    const size_t n = want.size();
    engine.DestroyImmediate(&p);
    ASSERT_EQ(trace().size(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(trace()[i], std::to_string(n - i));
}

TEST_F(BookkeepingTest, ManyChildrenTakenOutInAnyOrderKeepOrderAndFindTheFirstOfAName) {
    // Two parents of many children whose names repeat among siblings and across the parents;
    // children leave in random order (destroyed, or moved to the other parent, to the roots),
    // and come (new, or moved back: last). After each change the list is what a plain ordered
    // list would be, and a child by name is the first of that name in it.
    GameObject& p = make("P");
    GameObject& q = make("Q");
    std::vector<platform::Transform*> want;  // P's children
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto name = [&] { return test_support::Numbered("K", static_cast<long long>(pick(40))); };
    for (int i = 0; i < 300; ++i) {
        want.push_back(&make(name(), &p).transform());
        make(name(), &q);
    }
    for (int step = 0; step < 900; ++step) {
        const size_t op = want.empty() ? 3 : pick(5);
        if (op <= 2) {
            const size_t i = pick(want.size());
            platform::Transform* t = want[i];
            want.erase(want.begin() + static_cast<std::ptrdiff_t>(i));
            if (op == 0) engine.DestroyImmediate(&t->gameObject());
            if (op == 1) t->SetParent(&q.transform());
            if (op == 2) t->SetParent(nullptr);
        } else if (op == 3 || q.transform().childCount() == 0) {
            want.push_back(&make(name(), &p).transform());
        } else {
            platform::Transform* t =
                q.transform().GetChild(static_cast<int>(pick(q.transform().childCount())));
            t->SetParent(&p.transform());
            want.push_back(t);
        }
        const platform::Transform& t = p.transform();
        ASSERT_EQ(t.childCount(), static_cast<int>(want.size())) << "step " << step;
        ASSERT_EQ(std::vector<platform::Transform*>(t.children().begin(), t.children().end()), want)
            << "step " << step;
        if (step % 10 != 0) continue;
        for (size_t i = 0; i < want.size(); i += 7)
            EXPECT_EQ(t.GetChild(static_cast<int>(i)), want[i]) << "step " << step;
        for (int k = 0; k < 41; ++k) {
            const std::string n = test_support::Numbered("K", k);
            auto first = std::find_if(want.begin(), want.end(), [&](platform::Transform* c) {
                return c->gameObject().name() == n;
            });
            platform::Transform* expected = first == want.end() ? nullptr : *first;
            EXPECT_EQ(t.Find(n), expected) << "step " << step << ", " << n;
            EXPECT_EQ(engine.FindAny("P/" + n), expected ? &expected->gameObject() : nullptr)
                << "step " << step << ", " << n;
        }
    }
    // Emptied in random order, front first for a while, then used again.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20 && !want.empty(); ++i) {
            engine.DestroyImmediate(&want.front()->gameObject());
            want.erase(want.begin());
        }
        while (!want.empty()) {
            const size_t i = pick(want.size());
            want[i]->SetParent(&q.transform());
            want.erase(want.begin() + static_cast<std::ptrdiff_t>(i));
            const platform::Transform& t = p.transform();
            ASSERT_EQ(std::vector<platform::Transform*>(t.children().begin(), t.children().end()),
                      want);
        }
        for (int i = 0; i < 40; ++i)
            want.push_back(&make(name(), &p).transform());
        const platform::Transform& t = p.transform();
        ASSERT_EQ(std::vector<platform::Transform*>(t.children().begin(), t.children().end()), want)
            << "used again, round " << round;
        EXPECT_EQ(t.GetChild(39), want[39]);
    }
}

TEST_F(BookkeepingTest, ObjectsDestroyedBeforeAnyLookupLeaveNoNameBehind) {
    // Many objects made and destroyed in random order with no lookup between (their names wait
    // to be indexed, and the destroyed leave that waiting list), then more: a lookup finds each
    // live one, and none of those gone.
    std::mt19937 rng(3);
    std::vector<GameObject*> live;
    std::vector<std::string> gone;
    int made = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 300; ++i)
            live.push_back(&make(test_support::Numbered("N", made++)));
        std::shuffle(live.begin(), live.end(), rng);
        for (int i = 0; i < 250; ++i) {
            gone.push_back(live.back()->name());
            engine.DestroyImmediate(live.back());
            live.pop_back();
        }
    }
    for (GameObject* o : live)
        EXPECT_EQ(engine.FindAny(o->name()), o) << o->name();
    for (const std::string& n : gone)
        EXPECT_EQ(engine.FindAny(n), nullptr) << n;
}

TEST_F(BookkeepingTest, ReferencesResolveAsAFullSearchWould) {
    // Each path against one scene: the loaded reference is what FindAny gives when exactly one
    // object bears the first name; otherwise the load fails naming the reference.
    const char* scene = R"({"objects": [
        {"name": "A", "children": [{"name": "X", "children": [{"name": "Y"}]}, {"name": "Z"}]},
        {"name": "B", "active": false, "children": [{"name": "X"}]},
        {"name": "Twin"}, {"name": "Holder", "children": [{"name": "Twin"}]},
        {"name": "Holder2", "children": [{"name": "Deep", "children": [{"name": "Leaf"}]}]}]})";
    const char* paths[] = {"A",      "A/X",    "A/X/Y", "B/X",  "A/Z",       "X",           "Twin",
                           "Twin/Q", "A/Nope", "Nope",  "Leaf", "Deep/Leaf", "Holder/Twin", "A/"};
    for (const char* path : paths) {
        // The oracle: the same objects built in an engine of their own, searched in full.
        int matches = 0;
        std::string want;
        {
            platform::Engine oracle;
            ASSERT_TRUE(platform::build_scene(oracle, platform::Json::parse(scene), "scenes/T.json")
                            .empty());
            GameObject* o = oracle.FindAny(path, &matches);
            if (o) want = o->transform().path();
        }
        platform::Engine e;
        platform::Json data = platform::Json::parse(scene);
        data["objects"].push_back(
            {{"name", "User"},
             {"components", platform::Json::array({{{"type", "Holder"}, {"target", path}}})}});
        e.register_scene("T", [data](platform::Engine& en) {
            std::string s;
            for (auto& x : platform::build_scene(en, data, "scenes/T.json"))
                s += x + "\n";
            return s;
        });
        std::string err = e.load_scene_now("T");
        if (matches == 1 && !want.empty()) {
            ASSERT_EQ(err, "") << path;
            GameObject* got = e.FindAny("User")->GetComponent<Holder>()->target.get();
            ASSERT_NE(got, nullptr) << path;
            EXPECT_EQ(got->transform().path(), want) << path;
        } else {
            EXPECT_NE(err.find("reference '" + std::string(path) + "'"), std::string::npos)
                << path << ": " << err;
        }
    }
}

}  // namespace
}  // namespace coretest
