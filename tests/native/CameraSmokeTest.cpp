/*
 * Prints the controller's state after default, chair and head-off frames for reading by eye; it
 * asserts nothing itself, so a wrong value does not fail it.
 */
#include "CameraTest.h"
using namespace CameraTesting;
class Smoke : public CameraTest {};
TEST_F(Smoke, Runs) {
  Frames(3);
  printf("active %d sub %d fpa %d head %d\n", ActiveId(), ActiveSub(), controller.m_FirstPersonActive, controller.m_CameraAtHead);
  host.SitOnChair(); Frames(3);
  printf("active %d sub %d fpa %d head %d\n", ActiveId(), ActiveSub(), controller.m_FirstPersonActive, controller.m_CameraAtHead);
  config.bEnableHead = false; Frames(1);
  printf("hidden %d head %d\n", HiddenCountInLastUpdate(), HiddenInLastUpdate("NPC Head [Head]"));
}
