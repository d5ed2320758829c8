#include "platform/program_faults.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace plat {

const char* ProgramFaultKind(const std::exception_ptr& E) {
  if (!E) return nullptr;
  try {
    std::rethrow_exception(E);
  } catch (const EDivByZero&) {
    return "EDivByZero";
  } catch (const ERangeError&) {
    return "ERangeError";
  } catch (const std::out_of_range&) {
    return "ERangeError";
  } catch (const std::length_error&) {
    return "ERangeError";
  } catch (const std::range_error&) {
    return "ERangeError";
  } catch (const EStringListError&) {
    return "EStringListError";
  } catch (const EInvalidPointer&) {
    return "EInvalidPointer";
  } catch (const std::bad_weak_ptr&) {
    return "EInvalidPointer";
  } catch (const EInvalidOp&) {
    return "EInvalidOp";
  } catch (const std::domain_error&) {
    return "EInvalidOp";
  } catch (const std::underflow_error&) {
    return "EInvalidOp";
  } catch (const EAbstractError&) {
    return "EAbstractError";
  } catch (const std::bad_function_call&) {
    return "EAbstractError";
  } catch (const EIntOverflow&) {
    return "EIntOverflow";
  } catch (const std::overflow_error&) {
    return "EIntOverflow";
  } catch (const EAccessViolation&) {
    return "EAccessViolation";
  } catch (const std::bad_typeid&) {
    return "EAccessViolation";
  } catch (const EControlC&) {
    return "EControlC";
  } catch (const EPrivilege&) {
    return "EPrivilege";
  } catch (const EInvalidCast&) {
    return "EInvalidCast";
  } catch (const std::bad_cast&) {
    return "EInvalidCast";
  } catch (const EVariantError&) {
    return "EVariantError";
  } catch (const std::bad_variant_access&) {
    return "EVariantError";
  } catch (const std::bad_optional_access&) {
    return "EVariantError";
  } catch (const EAssertionFailed&) {
    return "EAssertionFailed";
  } catch (const EIntfCastError&) {
    return "EIntfCastError";
  } catch (...) {
    return nullptr;
  }
}

std::string ExceptionMessage(const std::exception_ptr& E) {
  if (!E) return std::string();
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace plat
