# Fails unless the function and data symbols libmx7730.so defines are exactly the MXS_ operations
# and the control interface of mx7730_sim.h, and names each one missing or extra. Names are
# compared without their parameter lists and symbol versions. Weak and template symbols of the
# standard library are not ours to hide.
set(operations
    MXS_Init MXS_Register MXS_Done MXS_GetNrOfDevices MXS_GetList MXS_Activate MXS_Deactivate
    MXS_GetVersionInfo MXS_GetNumPixels MXS_GetParameter MXS_SetParameter MXS_GetLambda
    MXS_PrepareMeasure MXS_Measure MXS_StopMeasure MXS_GetScopeData MXS_GetSaturatedPixels
    MXS_SetPrescanMode MXS_SetDigOut MXS_SetPwmOut MXS_GetDigIn MXS_SetAnalogOut MXS_GetAnalogIn)
set(control
    reset attachDevice detachDevice setInUseByOther forceListedStatus injectError
    clearInjectedErrors sendTriggerPulses droppedSpectra emptyFetches setTriggerRate setTimeScale
    setNoiseSeed setStateFolder stateFolder setPort)
set(expected ${operations})
foreach(name IN LISTS control)
    list(APPEND expected "mx7730sim::${name}")
endforeach()

execute_process(COMMAND nm -DC --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# ABI tags ("stateFolder[abi:cxx11]()") are not part of the name; brackets would also upset lists.
string(REGEX REPLACE "\\[abi:[^]]*\\]" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ [TDB] ([^(@]+)")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "^_(init|fini|edata|end|_bss_start)$")
            list(APPEND exported "${name}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES exported)

set(missing ${expected})
if(exported)
    list(REMOVE_ITEM missing ${exported})
endif()
set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
    list(JOIN missing ", " missing)
    list(JOIN extra ", " extra)
    message(FATAL_ERROR "exports differ from the interface; missing: ${missing}; extra: ${extra}")
endif()
