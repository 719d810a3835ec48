// Keeps the system library non-empty in a build where no subsystem has sources yet,
// and checks that the guard header compiles on its own.
namespace vexa_system_guard {
int compiled = 1;
}
