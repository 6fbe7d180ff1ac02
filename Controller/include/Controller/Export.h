#pragma once

// Exported API of the scheme controller. Its names live in namespace Controller.
#define CONTROLLER_API __attribute__((visibility("default")))
