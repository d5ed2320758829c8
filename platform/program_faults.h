#pragma once
// Exception kinds that stand for faults of the program itself rather than
// for failures of its surroundings, and which of them a C++ exception
// stands for. The application logs these instead of showing them.
#include <exception>
#include <string>

#include "platform/exception.h"

namespace plat {

#define HARBOR_PROGRAM_FAULT(Name)                                    \
  class Name : public Exception {                                     \
   public:                                                            \
    explicit Name(const std::string& message) : Exception(message) {} \
  }

HARBOR_PROGRAM_FAULT(EDivByZero);        // integer division by zero
HARBOR_PROGRAM_FAULT(ERangeError);       // value or index outside its range
HARBOR_PROGRAM_FAULT(EStringListError);  // bad index or duplicate in a string list
HARBOR_PROGRAM_FAULT(EInvalidPointer);   // invalid memory-block operation
HARBOR_PROGRAM_FAULT(EInvalidOp);        // invalid floating-point operation
HARBOR_PROGRAM_FAULT(EAbstractError);    // call of an operation without implementation
HARBOR_PROGRAM_FAULT(EIntOverflow);      // integer overflow
HARBOR_PROGRAM_FAULT(EAccessViolation);  // access to memory the program may not touch
HARBOR_PROGRAM_FAULT(EControlC);         // console interrupt
HARBOR_PROGRAM_FAULT(EPrivilege);        // privileged instruction
HARBOR_PROGRAM_FAULT(EInvalidCast);      // invalid type conversion
HARBOR_PROGRAM_FAULT(EVariantError);     // invalid operation on a variant value
HARBOR_PROGRAM_FAULT(EAssertionFailed);  // failed assertion
HARBOR_PROGRAM_FAULT(EIntfCastError);    // invalid interface conversion

#undef HARBOR_PROGRAM_FAULT

// The name of the fault kind E stands for ("ERangeError", ...), tested in
// the order above, or nullptr when it stands for none. Standard exceptions
// count as the fault they report:
//   std::out_of_range, std::length_error, std::range_error -> ERangeError
//   std::overflow_error                                      -> EIntOverflow
//   std::domain_error, std::underflow_error                  -> EInvalidOp
//   std::bad_cast (and std::bad_any_cast)                    -> EInvalidCast
//   std::bad_variant_access, std::bad_optional_access        -> EVariantError
//   std::bad_function_call                                   -> EAbstractError
//   std::bad_weak_ptr                                        -> EInvalidPointer
//   std::bad_typeid                                          -> EAccessViolation
const char* ProgramFaultKind(const std::exception_ptr& E);

// The message of E: what() of a standard exception, else a fixed text.
std::string ExceptionMessage(const std::exception_ptr& E);

}  // namespace plat
