[History]
NextEventNumber=2147483647
Event_2147483646_CmdId=1
[Workflow]
State_1_Name=
Route_1_Transition_SourceState=
