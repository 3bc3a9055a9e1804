#include "tools/demo/World.h"

#include "tools/demo/DemoGame.h"
#include "tools/demo/Effects.h"
#include "tools/demo/Message.h"
#include "tools/demo/Sparkle.h"
#include "tools/demo/Videos.h"

namespace Demo {

namespace {

// The village: two houses, a fenced pen with a cat, a pond with a bridge on the road east to
// the forest, and a cave in the cliff to the north that leads to the shrine.
MapDesign Village() {
  MapDesign map;
  map.number = kVillage;
  map.name = "Village";
  map.art = {
      "##############C###############",  //  0
      "#T.T..........:.........T..T.#",  //  1
      "#.....RRRRR...:...RRRRR......#",  //  2
      "#.T...HHHHH...:...HHHHH..,,..#",  //  3
      "#.....,,:,,...:.....:....,,..#",  //  4
      "#.......:.....:.....:........#",  //  5
      "#..T....:::::::::::::......T.#",  //  6
      "#.............:..............#",  //  7
      "#..fffff......:.....~~~~~....#",  //  8
      "#..f,,,f......::::::=====:::::",  //  9
      "#..f,,,f............~~~~~....#",  // 10
      "#..ff.ff.....T.......~~~.....#",  // 11
      "#.........................T..#",  // 12
      "#.T....ss..........T.........#",  // 13
      "#......ss....o...............#",  // 14
      "#..T.........oo.....T....T...#",  // 15
      "#...........................T#",  // 16
      "#.T...T....T.......T....T....#",  // 17
      "#............................#",  // 18
      "##############################",  // 19
  };

  Character villager;
  villager.name = "Tomas";
  villager.x = 10;
  villager.y = 12;
  villager.figure = Figure::Villager;
  villager.walk = Character::Walk::Wander;
  villager.onTalk = [](VrbFunction& f) {
    Say(f, Speech("\x83g\x83}\x83X" /* トマス */,
                  "\x82\xE2\x82\xA0\x81""A\x97\xB7\x82\xCC\x90l\x81""B\x82\xE6\x82\xA4\x82\xB1\x82\xBB\x91\xBA\x82\xD6\x81I"
                  /* やあ、旅の人。ようこそ村へ！ */ "\\nWelcome to the \\f[em]\\{village\\}!"));
    // He spins round twice and lights up.
    for (int turn = 0; turn < 8; ++turn) {
      Turn(f, kSelf, static_cast<Facing>((turn + 1) % 4));
      Wait(f, 70);
    }
    Flash(f, kSelf, 0xFFE040, 200, 250);
    Wait(f, 600);
    // And shows the village's evening.
    ShowVideo(f, kVillageVideo, 224, 150);
  };

  Character girl;
  girl.name = "Mia";
  girl.x = 2;
  girl.y = 5;
  girl.figure = Figure::Girl;
  girl.walk = Character::Walk::Patrol;
  girl.patrolX = 7;
  girl.onTalk = [](VrbFunction& f) {
    Say(f, Speech("\x83~\x83""A" /* ミア */,
                  "\x82\xA6\x82\xC1\x81""A\x82\xED\x82\xBD\x82\xB5\x81H\x81""c\x81""c\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81""B"
                  /* えっ、わたし？……こんにちは。 */ "\\nOh, me? ... Hello."));
    // She blushes and looks left and right.
    Flash(f, kSelf, 0xFF70B0, 160, 300);
    for (Facing look : {kLeft, kRight, kLeft, kRight, kDown}) {
      Turn(f, kSelf, look);
      Wait(f, 180);
    }
  };

  Character cat;
  cat.name = "the cat";
  cat.x = 5;
  cat.y = 9;
  cat.figure = Figure::Cat;
  cat.speedTenths = 30;
  cat.walk = Character::Walk::Wander;
  cat.onTalk = [](VrbFunction& f) {
    Say(f, Speech("\x94L" /* 猫 */, "\x83j\x83\x83\x83""b\x81I" /* ニャッ！ */ "\\nThe cat \\f[em]\\{hisses\\} and runs!"));
    // It dashes off, half hiding, then calms down.
    SetSpeed(f, kSelf, 60);
    FadeTo(f, kSelf, 120, 200);
    StepRandomly(f, kSelf, "flee1");
    WaitForWalk(f, kSelf);
    StepRandomly(f, kSelf, "flee2");
    WaitForWalk(f, kSelf);
    FadeTo(f, kSelf, 255, 400);
    SetSpeed(f, kSelf, 30);
    Wait(f, 400);
    // Above the pen, the cat walks in a frame animation, then the pond's water plays.
    PlayAnimations(f);
  };

  map.characters = {villager, girl, cat};
  return map;
}

// The forest: a stone ring with a magic circle that leads to the shrine, guarded by a sage who
// steps aside once he has been talked to (and remembers it in map variable 0).
MapDesign Forest() {
  MapDesign map;
  map.number = kForest;
  map.name = "Forest";
  map.mapInts = 1;
  map.art = {
      "bbbbbbbbbbbbbbbbbbbbbbbb",  //  0
      "b.T..T...,...T....T...Tb",  //  1
      "b....T.....T.....,,....b",  //  2
      "bT.......T......T..T...b",  //  3
      "b...T......ooooo....T..b",  //  4
      "b.......T..o.m.o.......b",  //  5
      "b..T.......oo.oo...T...b",  //  6
      "b.......,,.............b",  //  7
      ":::::::::::::::::.....Tb",  //  8
      "b.....T.......:.......,b",  //  9
      "b..T.....,,....:...T...b",  // 10
      "b......~~~~.....:.....Tb",  // 11
      "bT....~~~~~~.....::....b",  // 12
      "b.....~~~~~~..T....:...b",  // 13
      "b..T...~~~~.......T....b",  // 14
      "b.T.........T.......T..b",  // 15
      "b.....T.........T......b",  // 16
      "bbbbbbbbbbbbbbbbbbbbbbbb",  // 17
  };

  constexpr int16_t kSageMoved = 0;  // map variable
  Character sage;
  sage.name = "the sage";
  sage.x = 13;
  sage.y = 7;
  sage.figure = Figure::Sage;
  sage.onStart = [](VrbFunction& f) {
    IfMapInt(f, kSageMoved, 1, "moved", [](VrbFunction& g) { SetPosition(g, kSelf, 14, 7); });
  };
  sage.onTalk = [](VrbFunction& f) {
    IfMapInt(
        f, kSageMoved, 0, "first",
        [](VrbFunction& g) {
          // The first time he lets the player pass to the circle.
          Say(g, Speech("\x8C\xAB\x8E\xD2" /* 賢者 */,
                        "\x82\xB1\x82\xCC\x90\xE6\x82\xC9\x8C\xC3\x82\xA2\xE2K\x82\xAA\x82\xA0\x82\xE9\x81""B"
                        "\x92\xCA\x82\xE9\x82\xAA\x82\xE6\x82\xA2\x81""B" /* この先に古い祠がある。通るがよい。 */
                        "\\nAn old \\f[em]\\{shrine\\} lies beyond. You may pass."));
          // A burst of stars with a chime about him and the player.
          Sparkle(g, 320, 224);
          Flash(g, kSelf, 0xFFFFFF, 220, 300);
          Wait(g, 700);
          MoveBy(g, kSelf, 1, 0);
          WaitForWalk(g, kSelf);
          Turn(g, kSelf, kLeft);
          SetMapInt(g, kSageMoved, 1);
        },
        [](VrbFunction& g) {
          Say(g, Speech("\x8C\xAB\x8E\xD2" /* 賢者 */,
                        "\x82\xDC\x82\xBD\x89\xEF\x82\xC1\x82\xBD\x82\xC8\x81""B"
                        "\xE2K\x82\xCD\x82\xA0\x82\xCC\x97\xD6\x82\xCC\x90\xE6\x82\xBE\x81""B" /* また会ったな。祠はあの輪の先だ。 */
                        "\\nWe meet again. The shrine is past the circle."));
          Flash(g, kSelf, 0x6080FF, 180, 250);
          Wait(g, 500);
          // The sage shows his emblem and its tricks.
          ShowEmblem(g);
        });
  };

  Character slime;
  slime.name = "the slime";
  slime.x = 5;
  slime.y = 10;
  slime.figure = Figure::Slime;
  slime.speedTenths = 15;
  slime.walk = Character::Walk::Wander;
  slime.onTalk = [](VrbFunction& f) {
    Say(f, Speech("\x83X\x83\x89\x83""C\x83\x80" /* スライム */,
                  "\x82\xD5\x82\xE9\x82\xD5\x82\xE9\x81""c\x81""c" /* ぷるぷる…… */ "\\nIt wobbles and turns pale."));
    // It goes grey with fright and back.
    TurnGrey(f, kSelf, 500);
    Wait(f, 1100);
  };

  map.characters = {sage, slime};
  return map;
}

// The shrine: one screen of tiles and pillars; two pads carry the player across the hall (one
// at once, one behind a mosaic), a circle leads to the forest, the door back to the village.
MapDesign Shrine() {
  MapDesign map;
  map.number = kShrine;
  map.name = "Shrine";
  map.art = {
      "####################",  //  0
      "#SSSSSSSSSSSSSSSSSS#",  //  1
      "#SPSSSSSSSMSSSSSSPS#",  //  2
      "#SSSSSSSSSSSSSSSSSS#",  //  3
      "#SSSPSSSSSSSSSSPSSS#",  //  4
      "#SSSSSSSSSSSSSSSSSS#",  //  5
      "#SSMSSSSSSSSSSSSMSS#",  //  6
      "#SSSSSSSSSSSSSSSSSS#",  //  7
      "#SSSPSSSSSSSSSSPSSS#",  //  8
      "#SSSSSSSSSSSSSSSSSS#",  //  9
      "#SPSSSSSSSSSSSSSSPS#",  // 10
      "#SSSSSSSSSSSSSSSSSS#",  // 11
      "#SSSSSSSSSSSSSSSSSS#",  // 12
      "#SSSSSSSSSSSSSSSSSS#",  // 13
      "#########C##########",  // 14
  };

  Character ghost;
  ghost.name = "the ghost";
  ghost.x = 9;
  ghost.y = 9;
  ghost.figure = Figure::Ghost;
  ghost.speedTenths = 10;
  ghost.alpha = 190;
  ghost.walk = Character::Walk::Wander;
  ghost.onTalk = [](VrbFunction& f) {
    Say(f, Speech("\x97H\x97\xEC" /* 幽霊 */,
                  "\x82\xB1\x82\xB1\x82\xCD\x81""c\x81""c\x90\xC3\x82\xA9\x82\xC5\x82\xB5\x82\xE5\x82\xA4\x81H"
                  /* ここは……静かでしょう？ */ "\\nQuiet here... \\f[em]\\{isn't it\\}?"));
    // It vanishes and comes back.
    FadeTo(f, kSelf, 0, 400);
    // An orb with per-pixel alpha glows where it stood.
    ShowVideo(f, kOrbVideo, 272, 144);
    FadeTo(f, kSelf, 190, 400);
    Wait(f, 400);
    // The shrine's emblem answers it.
    WaveEmblem(f);
  };

  map.characters = {ghost};
  return map;
}

}  // namespace

const std::vector<MapDesign>& Maps() {
  static const std::vector<MapDesign> maps = {Village(), Forest(), Shrine()};
  return maps;
}

const std::vector<Exit>& Exits() {
  static const std::vector<Exit> exits = {
      {kVillage, 14, 0, kUp, {kShrine, 9, 13, kUp, Mosaic(16, 45)}},
      {kVillage, 29, 9, kRight, {kForest, 1, 8, kRight, Fade(40)}},
      {kForest, 0, 8, kLeft, {kVillage, 28, 9, kLeft, Slide(0, 30)}},
      {kForest, 13, 5, kUp, {kShrine, 10, 3, kDown, RuleImage(2, 50)}},
      {kShrine, 9, 14, kDown, {kVillage, 14, 1, kDown, RuleImage(1, 60)}},
      {kShrine, 10, 2, kUp, {kForest, 10, 8, kDown, Squeeze(90, 40)}},
      {kShrine, 3, 6, kUp, {kShrine, 16, 7, kDown, AtOnce()}},
      {kShrine, 16, 6, kUp, {kShrine, 3, 7, kDown, Mosaic(32, 30)}},
  };
  return exits;
}

Destination Start() { return {kVillage, 12, 7, kDown, Fade(60)}; }

std::string PictureOf(Figure figure) {
  switch (figure) {
    case Figure::Hero: return "img/hero.bmp";
    case Figure::Villager: return "img/villager.bmp";
    case Figure::Girl: return "img/girl.bmp";
    case Figure::Cat: return "img/cat.bmp";
    case Figure::Slime: return "img/slime.bmp";
    case Figure::Sage: return "img/sage.bmp";
    case Figure::Ghost: return "img/ghost.bmp";
  }
  return {};
}

}  // namespace Demo
