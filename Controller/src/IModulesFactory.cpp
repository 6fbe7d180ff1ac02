/*
 * Gives the factory interface its destructor, defaulted and out of line.
 */
#include "Controller/IModulesFactory.h"

namespace Controller {

IModulesFactory::~IModulesFactory() = default;

} // namespace Controller
