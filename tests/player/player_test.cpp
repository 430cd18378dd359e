// The player in the test house: movement and stamina, look, throwing, doors, padlocks and keys,
// pickups, hiding, game over and winning.
#include "tests/player/player_fixture.h"

#include "engine/core/assets.h"
#include "engine/nav/nav.h"

namespace gh::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, StartUpTakesInterfaceAndStoredSettings) {
    Store().SetFloat(keys::kSensitivity, 12.0f);
    Store().SetFloat(keys::kVolume, 0.25f);
    Store().SetFloat(keys::kMusicVolume, 0.5f);
    Load(7);
    EXPECT_EQ(player->levelNumber, 7);
    EXPECT_FLOAT_EQ(player->throwPowerBar->MaxValue(), 2.3f);
    EXPECT_FLOAT_EQ(player->sensitivitySlider->MaxValue(), 40.0f);
    EXPECT_FLOAT_EQ(player->m_MouseLook.XSensitivity, 12.0f);
    EXPECT_FLOAT_EQ(player->m_MouseLook.YSensitivity, 12.0f * 0.6f);
    EXPECT_FLOAT_EQ(player->playerAudio->Volume(), 0.25f);
    EXPECT_FLOAT_EQ(player->music->audioSource->Volume(), 0.5f);
    EXPECT_FALSE(Shown(ui->dropButton));
    EXPECT_FALSE(Shown(player->activationObject));
    EXPECT_FALSE(Shown(ui->staminaPanel));

    // The options window applies the sliders (clamped to their range) to the look and the store.
    player->sensitivitySlider->SetValue(55.0f);
    player->soundVolumeSlider->SetValue(0.75f);
    player->UpdateSensitOptions();
    EXPECT_FLOAT_EQ(Store().GetFloat(keys::kSensitivity), 40.0f);
    EXPECT_FLOAT_EQ(Store().GetFloat(keys::kVolume), 0.75f);
    EXPECT_FLOAT_EQ(player->playerAudio->Volume(), 0.75f);
}

// ---------------------------------------------------------------------------------------------
// Stamina and speed
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, FullBarLastsNineSecondsOfRunningAndRefillsInEleven) {
    Load();
    Place(-40, -55);  // open floor
    Frames(5);
    player->RunButtonDown();
    float ran = 0;
    while (player->stamina > 0.0f && ran < 20.0f) {
        Frames(1);
        ran += kFrame;
    }
    EXPECT_NEAR(ran, 100.0f / 11.0f, 0.1f);
    EXPECT_TRUE(Shown(ui->staminaPanel));

    player->RunButtonUp();
    float rested = 0;
    while (player->stamina < player->maxStamina && rested < 20.0f) {
        Frames(1);
        rested += kFrame;
    }
    EXPECT_NEAR(rested, 100.0f / 9.0f, 0.1f);
    Frames(1);
    EXPECT_FALSE(Shown(ui->staminaPanel));
}

TEST_F(PlayerHouse, RunningWithStaminaIsSevenWithoutItWalksFourPointTwo) {
    Load();
    Place(-40, -55);
    Frames(5);
    player->RunButtonDown();
    Frames(6);
    float z0 = Self()->Position().z;
    Seconds(1.0f);
    EXPECT_NEAR(Self()->Position().z - z0, 7.0f, 0.25f);
    EXPECT_FLOAT_EQ(player->speed, 7.0f);

    player->stamina = 0.0f;
    Frames(6);
    z0 = Self()->Position().z;
    Seconds(1.0f);
    EXPECT_NEAR(Self()->Position().z - z0, 4.2f, 0.2f);
    EXPECT_FLOAT_EQ(player->m_WalkSpeed, 4.2f);
    EXPECT_LE(player->stamina, 0.0f);
    EXPECT_GT(player->stamina, -1.0f);
}

TEST_F(PlayerHouse, EatingAboveMaximumIsClampedNextFrame) {
    Load();
    player->donutCount = 1;
    player->EatFood();
    EXPECT_FLOAT_EQ(player->stamina, 125.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(player->stamina, 100.0f);
    EXPECT_FALSE(Shown(ui->staminaPanel));
}

// ---------------------------------------------------------------------------------------------
// Jump, landing, footsteps
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, JumpPressedInTheAirIsDoneOnLanding) {
    Load();
    Place(-40, -55);
    Self()->SetPosition({-40, 3.0f, -55});
    Frames(3);
    ASSERT_FALSE(player->mover->IsGrounded());
    VirtualInput::PressButton("Jump");
    Frames(1);
    VirtualInput::ReleaseButton("Jump");
    EXPECT_TRUE(player->jumpRequested);
    EXPECT_FALSE(player->isJumping);

    for (int i = 0; i < 120 && !player->isJumping; ++i) Frames(1);
    EXPECT_TRUE(player->isJumping);
    EXPECT_FALSE(player->jumpRequested);
    Frames(3);
    EXPECT_GT(Self()->Position().y, kStandHeight + 0.05f);
}

TEST_F(PlayerHouse, LandingPostponesTheNextFootstep) {
    Load();
    Self()->SetPosition({-40, 2.0f, -55});
    Frames(2);
    ASSERT_FALSE(player->previouslyGrounded);
    for (int i = 0; i < 120 && !player->previouslyGrounded; ++i) Frames(1);
    ASSERT_TRUE(player->previouslyGrounded);
    EXPECT_FLOAT_EQ(player->nextStep, player->stepCycle + 0.5f);
    EXPECT_FLOAT_EQ(player->moveDir.y, 0.0f);
}

TEST_F(PlayerHouse, FootstepClipNeverRepeats) {
    Load();
    Place(-40, -55);
    Frames(5);
    ASSERT_GE(player->m_FootstepSounds.size(), 3u);
    VirtualInput::SetAxis("Vertical", 1.0f);
    float lastNext = player->nextStep;
    std::shared_ptr<AudioClip> lastFront = player->m_FootstepSounds[0];
    int steps = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        Frames(1);
        if (player->nextStep != lastNext) {
            ++steps;
            EXPECT_NE(player->m_FootstepSounds[0], lastFront) << "step " << steps;
            lastFront = player->m_FootstepSounds[0];
            lastNext = player->nextStep;
        }
    }
    VirtualInput::SetAxis("Vertical", 0.0f);
    EXPECT_GE(steps, 5);
}

// Walking on the floor into a ball floating at chest height: the flags say below and sides, so
// the ball is pushed (a touch low on the capsule counts as below only, like the floor).
TEST_F(PlayerHouse, WalkingIntoABodyPushesIt) {
    Load();
    Object* ball = Obj("Ball");
    ball->Get<Rigidbody>()->useGravity = false;
    ball->SetPosition({-40, 1.0f, -53.5f});
    Place(-40, -55);
    Frames(5);
    VirtualInput::SetAxis("Vertical", 1.0f);
    Seconds(1.0f);
    VirtualInput::SetAxis("Vertical", 0.0f);
    EXPECT_GT(ball->Position().z, -53.0f);
}

// A chest resting on the floor, too tall to step onto: the player walks it along from the first
// contact, with the move it means to make (once blocked its own velocity is about zero). The
// kinematic chest beside it stays where it is and stops the player.
TEST_F(PlayerHouse, WalkingIntoAChestOnTheFloorShovesItAlongButNotAKinematicOne) {
    Load();
    struct Case {
        const char* chest;
        bool moves;
    };
    for (const Case& c : {Case{"Chest", true}, Case{"FixedChest", false}}) {
        SCOPED_TRACE(c.chest);
        Object* chest = Obj(c.chest);
        const Vec3 start = chest->Position();
        Place(start.x, start.z - 1.5f);
        Frames(5);
        VirtualInput::SetAxis("Vertical", 1.0f);
        Seconds(2.7f);
        VirtualInput::SetAxis("Vertical", 0.0f);
        const float shoved = chest->Position().z - start.z;
        if (c.moves) {
            EXPECT_GT(shoved, 1.5f);
            EXPECT_LT(std::fabs(chest->Position().x - start.x), 0.3f);  // straight ahead, not aside
        } else {
            EXPECT_NEAR(shoved, 0.0f, 1e-4f);
            EXPECT_LT(Self()->Position().z, start.z - 0.7f);
        }
    }
}

// Level 5's hall stairs, as built: a ramp against the west wall, its foot at z 1, rising 3.2 m to
// the landing at z 7, its east side open. The player walks up from anywhere along the foot (the
// edge too, where the head once met the landing's floor), steps on from the side where the edge
// is low, and is never held by the side; the mesh is baked for the player's capsule and step.
TEST_F(PlayerHouse, LevelFiveStairsAreWalkedUpFromTheFootAndTheLowSide) {
    if (!ResolveContentPath("scenes/levels/5.json")) GTEST_SKIP() << "level 5 is not built yet";
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneNow("5", &report)) << report.Text();
    Frames(30);
    player = FindObject("Player")->Get<FirstPersonController>();
    player->ghostMode = true;  // the clowns are not the subject
    const NavMesh* mesh = runtime_->nav().Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh->Settings().agentRadius, player->mover->radius);
    EXPECT_FLOAT_EQ(mesh->Settings().agentClimb, player->mover->stepOffset);

    struct Case {
        const char* from;
        float x, z, yaw, seconds;
        float minFeet;  // height of the feet at the end
    };
    const Case cases[] = {
        {"the foot, middle", 4.9f, 0.45f, 0.0f, 2.0f, 3.0f},
        {"the foot, west", 4.6f, 0.45f, 0.0f, 2.0f, 3.0f},
        {"the foot, open edge", 5.5f, 0.45f, 0.0f, 2.0f, 3.0f},
        {"the side, low", 7.0f, 1.2f, -90.0f, 0.6f, 0.05f},
        {"the porch door, across", 6.6f, 0.5f, -45.0f, 1.8f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Place(c.x, c.z, c.yaw);
        Frames(10);
        VirtualInput::SetAxis("Vertical", 1.0f);
        Seconds(c.seconds);
        VirtualInput::SetAxis("Vertical", 0.0f);
        const Vec3 p = Self()->Position();
        EXPECT_GT(p.y - kStandHeight, c.minFeet) << "held at " << p.x << ", " << p.y << ", " << p.z;
    }
}

// ---------------------------------------------------------------------------------------------
// Look
// ---------------------------------------------------------------------------------------------

float Yaw(const Object& o) {
    const Vec3 f = o.Forward();
    return std::atan2(f.x, f.z) * 57.2957795f;
}
float Pitch(const Object& cam) {
    const Vec3 f = cam.Forward();
    return std::asin(Clamp(-f.y, -1.0f, 1.0f)) * 57.2957795f;  // positive looking down
}

TEST_F(PlayerHouse, SwipeSchemeTurnsTwentyTimesLessThanJoystick) {
    Load();
    Place(-40, -55);
    Frames(1);
    const float start = Yaw(*Self());

    shared::controlType = 1;
    VirtualInput::SetAxis("Horizontal1", 0.5f);
    Frames(1);
    VirtualInput::SetAxis("Horizontal1", 0.0f);
    const float joystickTurn = Yaw(*Self()) - start;

    shared::controlType = 0;
    const float before = Yaw(*Self());
    JoystickKit::SetAxis("Horizontal1", 0.5f);
    Frames(1);
    JoystickKit::SetAxis("Horizontal1", 0.0f);
    const float swipeTurn = Yaw(*Self()) - before;

    EXPECT_NEAR(joystickTurn, 0.5f * 4.9f, 1e-3f);
    EXPECT_NEAR(swipeTurn * 20.0f, joystickTurn, 1e-3f);
}

TEST_F(PlayerHouse, PitchStaysWithinNinetyDegrees) {
    Load();
    shared::controlType = 1;
    player->sensitivitySlider->SetValue(40.0f);
    player->UpdateSensitOptions();
    Object* cam = player->playerCamera->Owner();
    for (float axis : {1.0f, -1.0f}) {
        VirtualInput::SetAxis("Vertical1", axis);
        for (int i = 0; i < 40; ++i) {
            Frames(1);
            ASSERT_LE(std::fabs(Pitch(*cam)), 90.01f);
        }
        // Looking up (axis +1) ends straight up, looking down straight down.
        EXPECT_NEAR(Pitch(*cam), axis > 0 ? -90.0f : 90.0f, 0.05f);
    }
    VirtualInput::SetAxis("Vertical1", 0.0f);
}

// The options' look: yaw and pitch per unit of look input, measured on the body and the camera,
// for the look scales (on top of Sensitivity) and inversion; the camera's field of view.
TEST_F(PlayerHouse, LookScalesInversionAndFieldOfViewApplyAtOnce) {
    Load();
    shared::controlType = 1;
    Object* cam = player->playerCamera->Owner();
    auto turn = [&](float x, float y) {
        Place(-40, -55);
        Frames(1);
        const float yaw = Yaw(*Self()), pitch = Pitch(*cam);
        VirtualInput::SetAxis("Horizontal1", x);
        VirtualInput::SetAxis("Vertical1", y);
        Frames(1);
        VirtualInput::SetAxis("Horizontal1", 0.0f);
        VirtualInput::SetAxis("Vertical1", 0.0f);
        return Vec2{Yaw(*Self()) - yaw, Pitch(*cam) - pitch};
    };
    struct Case {
        float scaleX, scaleY;
        int invert;
        float fov;
        float yaw, pitch;  // degrees for 0.5 of the axis right and 0.5 up (positive pitch looks down)
    };
    const float s = 4.9f;
    for (const Case& c : {Case{1, 1, 0, 65, 0.5f * s, -0.5f * 0.6f * s}, Case{2, 1, 0, 80, 1.0f * s, -0.5f * 0.6f * s},
                          Case{1, 0.5f, 1, 50, 0.5f * s, 0.25f * 0.6f * s}, Case{0.2f, 3, 1, 90, 0.1f * s, 1.5f * 0.6f * s}}) {
        SCOPED_TRACE(testing::Message() << "scales " << c.scaleX << "/" << c.scaleY << " invert " << c.invert);
        Store().SetFloat(keys::kLookScaleX, c.scaleX);
        Store().SetFloat(keys::kLookScaleY, c.scaleY);
        Store().SetInt(keys::kInvertLookY, c.invert);
        Store().SetFloat(keys::kFieldOfView, c.fov);
        player->ApplyControlOptions();
        const Vec2 t = turn(0.5f, 0.5f);
        EXPECT_NEAR(t.x, c.yaw, 1e-3f);
        EXPECT_NEAR(t.y, c.pitch, 1e-3f);
        EXPECT_FLOAT_EQ(player->playerCamera->fieldOfView, c.fov);
    }
    // The sensitivity slider still sets the gain the scales multiply.
    player->sensitivitySlider->SetValue(10.0f);
    player->UpdateSensitOptions();
    EXPECT_NEAR(turn(0.5f, 0.0f).x, 0.5f * 10.0f * 0.2f, 1e-3f);
    // Values a hand-edited store cannot mean are kept in range.
    Store().SetFloat(keys::kLookScaleX, 50.0f);
    Store().SetFloat(keys::kFieldOfView, 170.0f);
    player->ApplyControlOptions();
    EXPECT_NEAR(turn(0.5f, 0.0f).x, 0.5f * 10.0f * keys::kLookScaleMax, 1e-3f);
    EXPECT_FLOAT_EQ(player->playerCamera->fieldOfView, keys::kFieldOfViewMax);
}

// A new installation (and a store from before the controls existed) gets their first-run
// values when a level starts: the look as it always was, the camera at 65 degrees.
TEST_F(PlayerHouse, ControlsStartAtTheirFirstRunValues) {
    Load();
    EXPECT_EQ(Store().GetInt(keys::kControlsSetUp), 1);
    EXPECT_FLOAT_EQ(player->m_MouseLook.XSensitivity, 4.9f);
    EXPECT_FLOAT_EQ(player->m_MouseLook.YSensitivity, 4.9f * 0.6f);
    EXPECT_FALSE(player->m_MouseLook.invertY);
    EXPECT_FLOAT_EQ(player->playerCamera->fieldOfView, 65.0f);
    EXPECT_EQ(Store().GetInt(keys::kVibration), 1);
}

// ---------------------------------------------------------------------------------------------
// Picking up and throwing
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, ChargedThrowAtFullPowerLeavesAtTwentyThreeForwardElevenUp) {
    Load();
    Object* crate = Obj("Crate");
    Place(10, 0, 0, 50);  // looking down at the crate
    Frames(2);
    ASSERT_TRUE(Shown(ui->pickButton));
    EXPECT_EQ(player->heldObject.get(), crate);
    ASSERT_TRUE(ui->pickButton->Click());
    EXPECT_TRUE(player->isHolding);
    EXPECT_FALSE(Shown(ui->pickButton));
    EXPECT_TRUE(Shown(ui->dropButton));
    EXPECT_EQ(crate->Parent(), player->holdPoint->Parent());
    EXPECT_FALSE(crate->Get<Rigidbody>()->useGravity);

    // Level view, then charge to the top of the sweep: 33 steps of 0.07 reach 2.3.
    Place(10, 0, 0, 0);
    Frames(10);
    EXPECT_LT(glm::length(crate->Position() - player->holdPoint->Position()), 0.05f);
    player->DropButtonDown();
    player->DropButtonDown();  // a second press starts no second sweep
    EXPECT_TRUE(Shown(player->throwPowerBar));
    int frames = 0;
    while (player->throwPowerBar->Value() < 2.3f && frames < 60) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 33);
    player->DropButtonUp();

    EXPECT_FALSE(player->isHolding);
    EXPECT_FALSE(player->isCharging);
    EXPECT_FLOAT_EQ(player->throwPower, 2.3f);
    EXPECT_EQ(crate->Parent(), nullptr);
    Rigidbody* body = crate->Get<Rigidbody>();
    EXPECT_TRUE(body->useGravity);
    EXPECT_FLOAT_EQ(body->mass, 1.0f);
    const Vec3 f = player->playerCamera->Owner()->Forward();
    const Vec3 v = body->Velocity();
    EXPECT_NEAR(glm::dot(v, f), 23.0f, 0.3f);
    EXPECT_NEAR(v.y, 11.5f, 0.3f);
    EXPECT_FALSE(Shown(ui->dropButton));
    EXPECT_FALSE(Shown(player->throwPowerBar));
    EXPECT_EQ(crate->Tag(), "Pick");
}

TEST_F(PlayerHouse, ThrowBarSweepsDownAndStartsOver) {
    Load();
    Place(10, 0, 0, 50);
    Frames(2);
    ui->pickButton->Click();
    player->DropButtonDown();
    Frames(33);
    EXPECT_FLOAT_EQ(player->throwPowerBar->Value(), 2.3f);
    Frames(33);
    EXPECT_NEAR(player->throwPowerBar->Value(), 0.0f, 1e-5f);
    Frames(1);  // the restart set 0 at once and rises again
    EXPECT_NEAR(player->throwPowerBar->Value(), 0.07f, 1e-5f);
    EXPECT_TRUE(player->isCharging);
    // Released at zero: no impulse, the object just drops.
    player->throwPowerBar->SetValue(0.0f);
    player->DropButtonUp();
    const Vec3 v = Obj("Crate")->Get<Rigidbody>()->Velocity();
    EXPECT_LT(glm::length(v), 0.5f);
}

TEST_F(PlayerHouse, PickPromptStaysOnFirstObjectAndSkyHidesIt) {
    Load();
    Place(10, 0, 0, 50);
    Frames(2);
    ASSERT_TRUE(Shown(ui->pickButton));
    // Turned round and looking at the floor within reach: a hit on something else keeps it.
    Place(10, 0, 180, 60);
    Frames(2);
    EXPECT_TRUE(Shown(ui->pickButton));
    EXPECT_EQ(player->heldObject.get(), Obj("Crate"));
    // Nothing within reach (looking up at the empty dark) hides it.
    Place(10, 0, 0, -80);
    Frames(2);
    EXPECT_FALSE(Shown(ui->pickButton));
}

TEST_F(PlayerHouse, ThrownObjectBreaksTheWindow) {
    Load();
    Place(10, 0, 0, 50);
    Frames(2);
    ui->pickButton->Click();
    Place(10, 4.5f, 0, 0);  // the carried crate snaps after the player
    Frames(5);
    player->DropButtonDown();
    Frames(10);
    player->DropButtonUp();
    Seconds(1.0f);
    Object* window = Obj("Window");
    EXPECT_TRUE(window->Get<WindowsScript>()->isBroken);
    EXPECT_FALSE(window->Child(0)->ActiveSelf());
}

// ---------------------------------------------------------------------------------------------
// Doors
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, DoorButtonTogglesAnUnlockedDoor) {
    Load();
    auto* door = Obj("DoorA")->Get<DoorsControlScript>();
    Place(-9.55f, 0);
    Frames(2);
    ASSERT_TRUE(Shown(ui->doorButton));
    EXPECT_EQ(player->targetDoor.get(), door);
    Button* widget = ui->doorButton->Get<Button>();
    widget->Click();
    EXPECT_TRUE(door->isOpen);
    EXPECT_TRUE(door->animator->GetBool("OpenDoor"));
    Frames(2);
    widget->Click();  // the swinging door may have left the ray: the listener acts on the last target
    EXPECT_FALSE(door->isOpen);
    Place(-40, -55);
    Frames(2);
    EXPECT_FALSE(Shown(ui->doorButton));
    EXPECT_EQ(player->targetDoor.get(), nullptr);
}

// Mended: the prompt shown for one door no longer works a locked door reached straight after it.
TEST_F(PlayerHouse, LockedDoorHidesTheButtonAndCannotBeToggled) {
    Load();
    auto* locked = Obj("DoorB")->Get<DoorsControlScript>();
    Place(-9.55f, 0);
    Frames(2);
    ASSERT_TRUE(Shown(ui->doorButton));
    Place(-5.3f, 0);  // straight on to the padlocked door
    Frames(1);
    EXPECT_EQ(player->targetDoor.get(), locked);
    EXPECT_FALSE(Shown(ui->doorButton));
    player->ControlDoor();
    EXPECT_FALSE(locked->isOpen);
}

// ---------------------------------------------------------------------------------------------
// Keys and padlocks
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, KeysOpenOnlyTheirPadlocks) {
    Load();
    Visit("RedKey");
    EXPECT_TRUE(Shown(ui->redKeyIcon));
    EXPECT_FALSE(Shown(ui->goldKeyIcon));
    Seconds(0.4f);
    EXPECT_EQ(Obj("RedKey"), nullptr);

    auto* gold = Obj("GoldPadlock")->Get<PadlockScript>();
    auto* red = Obj("RedPadlock")->Get<PadlockScript>();
    Place(-2.2f, 0);  // the gold padlock, with only the red key
    Frames(2);
    EXPECT_EQ(player->targetPadlock.get(), gold);
    EXPECT_FALSE(Shown(ui->openLockButton));

    Place(-5.2f, 0);  // the red padlock
    Frames(2);
    EXPECT_EQ(player->targetPadlock.get(), red);
    ASSERT_TRUE(Shown(ui->openLockButton));
    ui->openLockButton->Get<Button>()->Click();
    EXPECT_TRUE(red->door->isUnlocked);
    EXPECT_EQ(red->Owner()->Tag(), "Untagged");
    EXPECT_EQ(red->Owner()->Parent(), nullptr);
    EXPECT_FALSE(red->body->isKinematic);
    EXPECT_FALSE(player->hasWon);
    Frames(1);
    EXPECT_FALSE(Shown(ui->openLockButton));
    // The unlocked door now offers its button; the key stays held.
    Place(-5.4f, 0);
    Frames(2);
    EXPECT_TRUE(Shown(ui->doorButton));
    EXPECT_TRUE(Shown(ui->redKeyIcon));
    Seconds(4.8f);
    EXPECT_EQ(Obj("RedPadlock"), nullptr);
}

// Mended: the prompt shown for a padlock whose key is held no longer opens the next one.
TEST_F(PlayerHouse, PadlockWithoutItsKeyHidesTheButtonAndStaysShut) {
    Load();
    Visit("RedKey");
    Place(-5.2f, 0);
    Frames(2);
    ASSERT_TRUE(Shown(ui->openLockButton));
    Place(-2.2f, 0);  // straight on to the gold padlock
    Frames(1);
    auto* gold = Obj("GoldPadlock")->Get<PadlockScript>();
    EXPECT_EQ(player->targetPadlock.get(), gold);
    EXPECT_FALSE(Shown(ui->openLockButton));
    player->OpenLock();
    EXPECT_EQ(gold->Owner()->Tag(), "Lock");
    EXPECT_FALSE(gold->door->isUnlocked);
}

TEST_F(PlayerHouse, WinningPadlockWinsAtOnce) {
    Load(6);
    Obj("GoldPadlock")->Get<PadlockScript>()->winsLevel = true;
    Visit("GoldKey");
    Place(-2.2f, 0);
    Frames(2);
    ui->openLockButton->Get<Button>()->Click();
    EXPECT_TRUE(player->hasWon);
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), 6);
}

// ---------------------------------------------------------------------------------------------
// Food and traps
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, DonutsCountAndEat) {
    Load();
    for (Object* d : FindAllWithTag("Donut")) {
        Place(d->Position().x, d->Position().z);
        Frames(3);
    }
    EXPECT_EQ(player->donutCount, 2);
    EXPECT_EQ(ui->donutCountText->text, "2");
    EXPECT_TRUE(Shown(ui->eatButton));
    EXPECT_TRUE(FindAllWithTag("Donut").empty());

    player->stamina = 50.0f;
    player->EatFood();
    EXPECT_FLOAT_EQ(player->stamina, 75.0f);
    EXPECT_EQ(ui->donutCountText->text, "1");
    EXPECT_TRUE(Shown(ui->eatButton));
    player->EatFood();
    EXPECT_FALSE(Shown(ui->eatButton));
    EXPECT_EQ(ui->donutCountText->text, "");
    player->EatFood();  // nothing left: nothing eaten, the text is rewritten and cleared
    EXPECT_EQ(player->donutCount, 0);
    EXPECT_EQ(ui->donutCountText->text, "");
}

TEST_F(PlayerHouse, TrapsCountAndAreSetAtTheHoldPoint) {
    Load();
    Visit("TrapPickup1");
    Visit("TrapPickup2");
    EXPECT_EQ(player->trapCount, 2);
    EXPECT_EQ(ui->trapCountText->text, "2");
    EXPECT_TRUE(Shown(ui->setTrapButton));

    Place(-40, -55);
    Frames(2);
    player->SetTrap();
    EXPECT_EQ(ui->trapCountText->text, "1");
    player->SetTrap();
    EXPECT_FALSE(Shown(ui->setTrapButton));
    EXPECT_EQ(ui->trapCountText->text, "");
    player->SetTrap();  // none left: nothing at all
    EXPECT_EQ(player->trapCount, 0);
    Frames(1);
    auto traps = FindAllWithTag("activeTrap");
    ASSERT_EQ(traps.size(), 2u);
    EXPECT_LT(glm::length(traps[0]->Position() - player->holdPoint->Position()), 0.5f);
    EXPECT_NE(traps[0]->Get<TrapScript>(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Hiding
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, HidingHidesSixElementsAndUnhidingBringsThemBack) {
    Load();
    ObjectRef* hud[] = {&ui->hudElement1, &ui->hudElement2, &ui->hudElement3, &ui->hudElement4,
                        &ui->hudElement5, &ui->hudElement6, &ui->hudElement7};
    Visit("Bed");
    ASSERT_TRUE(Shown(ui->hideButton));
    auto* spot = Obj("Bed")->Get<HideCameraScript>();
    EXPECT_EQ(player->hideSpot.get(), spot);

    GameTime().scale = 0.0f;  // the options window is open
    player->Hide();
    EXPECT_FLOAT_EQ(GameTime().scale, 1.0f);
    EXPECT_TRUE(player->isHidden);
    EXPECT_TRUE(spot->hideCamera->ActiveSelf());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Shown(*hud[i]), i == 4) << "hudElement" << i + 1;
    EXPECT_TRUE(Shown(ui->unhideButton));
    EXPECT_FALSE(Shown(ui->hideButton));

    GameTime().scale = 0.0f;
    player->UnHide();
    EXPECT_FLOAT_EQ(GameTime().scale, 1.0f);
    EXPECT_FALSE(player->isHidden);
    EXPECT_FALSE(spot->hideCamera->ActiveSelf());
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Shown(*hud[i])) << "hudElement" << i + 1;
    EXPECT_FALSE(Shown(ui->unhideButton));
    EXPECT_FALSE(Shown(ui->hideButton));

    // Still in the bed's volume, no hide button; leaving and coming back brings it.
    Leave();
    EXPECT_EQ(player->hideSpot.get(), nullptr);
    Visit("Bed");
    EXPECT_TRUE(Shown(ui->hideButton));

    // Leaving while hidden keeps the hiding place, so UnHide still works.
    player->Hide();
    Leave();
    EXPECT_EQ(player->hideSpot.get(), spot);
    player->UnHide();
    EXPECT_FALSE(player->isHidden);
    EXPECT_FALSE(spot->hideCamera->ActiveSelf());
}

// Keys and the gamepad's stick reach the player through the same axes the touch stick does:
// hidden, walking, running and jumping move nothing, while look still turns the hiding camera.
TEST_F(PlayerHouse, HiddenPlayerStaysInTheBedWhateverIsHeld) {
    Load();
    Visit("Bed");
    player->Hide();
    ASSERT_TRUE(player->isHidden);
    shared::controlType = 1;  // joystick scheme: the look axis of the cross-platform layer
    auto* spot = Obj("Bed")->Get<HideCameraScript>();
    const Quat lookBefore = spot->hideCamera->LocalRotation();
    const Vec3 before = Self()->Position();
    VirtualInput::SetAxis("Vertical", 1.0f);
    VirtualInput::SetAxis("Horizontal", 1.0f);
    VirtualInput::SetAxis("Horizontal1", 0.5f);
    player->RunButtonDown();
    for (int i = 0; i < 180; ++i) {
        if (i % 30 == 0) VirtualInput::PressButton("Jump");
        Frames(1);
    }
    player->RunButtonUp();
    VirtualInput::SetAxis("Vertical", 0.0f);
    VirtualInput::SetAxis("Horizontal", 0.0f);
    VirtualInput::SetAxis("Horizontal1", 0.0f);
    EXPECT_LT(glm::distance(Self()->Position(), before), 0.05f);
    EXPECT_TRUE(player->isHidden);
    EXPECT_GT(std::fabs(glm::dot(lookBefore, spot->hideCamera->LocalRotation())), 0.0f);
    EXPECT_LT(std::fabs(glm::dot(lookBefore, spot->hideCamera->LocalRotation())), 0.999f) << "the hiding camera turned";

    // Out of the bed the same keys walk again.
    player->UnHide();
    VirtualInput::SetAxis("Vertical", 1.0f);
    Seconds(0.5f);
    VirtualInput::SetAxis("Vertical", 0.0f);
    EXPECT_GT(glm::distance(Self()->Position(), before), 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Game over and winning
// ---------------------------------------------------------------------------------------------

// Vibration: the catch and a trap snapping each ask for one rumble, and none with the switch off.
TEST_F(PlayerHouse, CatchAndTrapVibrateOnlyWithTheSwitchOn) {
    Load();
    TrapScript* trap = CreateObject("Trap")->Add<TrapScript>();
    for (int on : {1, 0}) {
        Store().SetInt(keys::kVibration, on);
        const int before = LastVibration().count;
        trap->CloseTrap();
        EXPECT_EQ(LastVibration().count, before + on) << "trap, switch " << on;
        player->GameOver();
        Frames(1);
        EXPECT_EQ(LastVibration().count, before + 2 * on) << "catch, switch " << on;
        if (on) EXPECT_GT(LastVibration().strength, 0.5f) << "the catch is the hard one";
        player->isGameOver = false;
    }
}

TEST_F(PlayerHouse, GameOverShowsItsWindowThreeAndAHalfSecondsLater) {
    Load();
    Object* crate = Obj("Crate");
    Place(10, 0, 0, 50);
    Frames(2);
    ui->pickButton->Click();
    Place(-40, -55);
    Frames(2);
    VirtualInput::SetAxis("Vertical", 1.0f);
    player->GameOver();
    EXPECT_TRUE(player->isGameOver);
    EXPECT_FALSE(crate->ActiveSelf());
    for (const ObjectRef* e : {&ui->hudElement1, &ui->hudElement5, &ui->hudElement7}) EXPECT_FALSE(Shown(*e));
    const Vec3 p = Self()->Position();
    Seconds(3.4f);
    EXPECT_FALSE(Shown(ui->gameOverWindow));
    EXPECT_LT(glm::length(Vec2(Self()->Position().x - p.x, Self()->Position().z - p.z)), 0.01f);
    Seconds(0.2f);
    EXPECT_TRUE(Shown(ui->gameOverWindow));
    VirtualInput::SetAxis("Vertical", 0.0f);
}

struct WinDelayCase {
    int level;
    float delay;
};
[[maybe_unused]] void PrintTo(const WinDelayCase& c, std::ostream* os) { *os << "level " << c.level; }

class WinDelay : public PlayerHouse, public ::testing::WithParamInterface<WinDelayCase> {};

TEST_P(WinDelay, LevelCompleteWindowFollowsTheWin) {
    Load(GetParam().level);
    player->WinGame();
    EXPECT_TRUE(player->hasWon);
    Seconds(GetParam().delay - 0.1f);
    EXPECT_FALSE(Shown(ui->levelCompleteWindow));
    Seconds(0.2f);
    EXPECT_TRUE(Shown(ui->levelCompleteWindow));
}
INSTANTIATE_TEST_SUITE_P(Levels, WinDelay,
                         ::testing::Values(WinDelayCase{3, 12.0f}, WinDelayCase{7, 12.0f}, WinDelayCase{12, 12.0f},
                                           WinDelayCase{1, 5.0f}, WinDelayCase{4, 5.0f}, WinDelayCase{15, 5.0f}));

// Caught is final for the run: an activation sequence that was running, a winning padlock or
// "Home" reached after the catch win nothing and leave the record alone.
TEST_F(PlayerHouse, CaughtPlayerCannotWinThatRun) {
    Store().SetInt(keys::kCompletedLevels, 0);
    Load(4);
    Visit("ActivateObj");
    Visit("ItemForActivate");
    Visit("ActivateObj");
    player->ActivateObject();
    Seconds(2.0f);
    player->GameOver();
    Visit("Loot");
    Visit("Home");
    EXPECT_FALSE(player->hasWon);
    Seconds(25.0f);
    EXPECT_TRUE(Shown(ui->gameOverWindow));
    EXPECT_FALSE(player->hasWon);
    EXPECT_FALSE(Shown(ui->levelCompleteWindow));
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), 0);
    EXPECT_EQ(Store().GetFloat("BestTime4"), 0.0f);
}

TEST_F(PlayerHouse, CompletedLevelsNeverDecreases) {
    Store().SetInt(keys::kCompletedLevels, 7);
    Load(3);
    player->WinGame();
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), 7);
    player->levelNumber = 9;
    player->WinGame();
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), 9);
}

// A level's best time is the game time from its start to the win, kept only when faster; time
// the game stood still behind a window does not count.
TEST_F(PlayerHouse, BestTimeIsKeptOnlyWhenFaster) {
    struct Run {
        float seconds, pausedSeconds;
        float kept;  // the best time after the run
    } runs[] = {{20, 0, 20}, {30, 0, 20}, {12, 40, 12}, {12.5f, 0, 12}};
    const float lead = 29 * kFrame;  // Load's frames after the one the level starts in
    for (const Run& r : runs) {
        Load(5);
        Seconds(r.seconds);
        GameTime().scale = 0;
        Seconds(r.pausedSeconds);
        GameTime().scale = 1;
        player->WinGame();
        EXPECT_NEAR(Store().GetFloat("BestTime5"), lead + r.kept, 0.01f) << "after a run of " << r.seconds << " s";
        player->WinGame();  // the same win again is not a second, later time
        EXPECT_NEAR(Store().GetFloat("BestTime5"), lead + r.kept, 0.01f);
    }
    EXPECT_EQ(Store().GetFloat("BestTime4"), 0.0f);
}

TEST_F(PlayerHouse, HomeWinsWithTheLootOnHomeLevelsOnly) {
    struct Case {
        int level;
        bool loot;
        bool wins;
    };
    for (Case c : {Case{4, true, true}, Case{14, true, true}, Case{4, false, false}, Case{7, true, false}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.loot ? " with" : " without") << " loot");
        TearDown();
        SetUp();
        Load(c.level);
        if (c.loot) Visit("Loot");
        EXPECT_EQ(player->hasLoot, c.loot);
        Visit("Home");
        EXPECT_EQ(player->hasWon, c.wins);
    }
}

TEST_F(PlayerHouse, DeactivationWinsOnItsLevels) {
    struct Case {
        int level;
        bool winsAtOnce;
    };
    for (Case c : {Case{2, true}, Case{11, true}, Case{13, true}, Case{1, false}, Case{15, false}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        TearDown();
        SetUp();
        Load(c.level);
        Visit("DisActivateObj");
        EXPECT_FALSE(Shown(ui->deactivateButton));  // not without the tool
        Leave();
        Visit("ItemForDisactivate");
        EXPECT_TRUE(Shown(ui->itemIcon));
        Visit("DisActivateObj");
        ASSERT_TRUE(Shown(ui->deactivateButton));
        player->DisActivateObject();
        EXPECT_FALSE(Shown(ui->deactivateButton));
        EXPECT_FALSE(Shown(player->deactivationTarget));
        EXPECT_TRUE(Shown(ui->itemIcon));
        EXPECT_EQ(player->hasWon, c.winsAtOnce);
        if (c.level == 15) {
            EXPECT_TRUE(Shown(player->finaleObject));
            EXPECT_FALSE(Shown(ui->hudElement1));
            EXPECT_FALSE(Shown(ui->hudElement5));
            EXPECT_TRUE(Shown(ui->hudElement7));
            Seconds(9.9f);
            EXPECT_FALSE(player->hasWon);
            Seconds(0.2f);
            EXPECT_TRUE(player->hasWon);
        }
    }
}

TEST_F(PlayerHouse, ActivationWinsTenSecondsLaterOnAnyLevel) {
    Load(9);
    Visit("ActivateObj");
    EXPECT_FALSE(Shown(ui->activateButton));
    Leave();
    Visit("ItemForActivate");
    EXPECT_TRUE(player->hasActivateItem);
    Visit("ActivateObj");
    ASSERT_TRUE(Shown(ui->activateButton));
    Leave();
    EXPECT_FALSE(Shown(ui->activateButton));
    Visit("ActivateObj");
    player->ActivateObject();
    EXPECT_FALSE(Shown(ui->activateButton));
    EXPECT_TRUE(Shown(player->activationObject));
    Seconds(9.9f);
    EXPECT_FALSE(player->hasWon);
    Seconds(0.2f);
    EXPECT_TRUE(player->hasWon);
    EXPECT_FALSE(Shown(player->activationObject));
    Leave();
    Visit("ActivateObj");  // done once: no second prompt
    EXPECT_FALSE(Shown(ui->activateButton));
}

// ---------------------------------------------------------------------------------------------
// Music
// ---------------------------------------------------------------------------------------------

TEST_F(PlayerHouse, ChaseSwitchesTheMusicAtOnceAndBack) {
    Load();
    AudioSource* source = player->music->audioSource.get();
    EXPECT_EQ(source->clip, player->music->musicClip);
    EXPECT_TRUE(source->IsPlaying());
    player->isChased = true;
    Frames(1);
    EXPECT_EQ(source->clip, player->music->catchClip);
    Seconds(1.0f);
    const float t = source->PlaybackTime();
    EXPECT_GT(t, 0.9f);  // never restarted while it plays
    player->isChased = false;
    Frames(1);
    EXPECT_EQ(source->clip, player->music->musicClip);
    EXPECT_LT(source->PlaybackTime(), 0.1f);
}

}  // namespace
}  // namespace gh::test
