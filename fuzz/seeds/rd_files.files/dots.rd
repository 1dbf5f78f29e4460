RDJOB 1
wSetRefPointMode 0
wStrtProcess
wSetFeedRepeat 0 0
wSetProcessTopLeft 0 0
wSetProcessBottomRight 20 10
wPListVel 0 83.333333
wPListMinP 0 1 90
wPListMinP 0 2 90
wPListMaxP 0 1 90
wPListMaxP 0 2 90
wPListColor 0 0
wPListVel 1 250
wPListMinP 1 1 25
wPListMinP 1 2 25
wPListMaxP 1 1 90
wPListMaxP 1 2 90
wPListColor 1 0
wPListVel 2 250
wPListMinP 2 1 25
wPListMinP 2 2 25
wPListMaxP 2 1 90
wPListMaxP 2 2 90
wPListColor 2 0
wPListVel 3 250
wPListMinP 3 1 25
wPListMinP 3 2 25
wPListMaxP 3 1 90
wPListMaxP 3 2 90
wPListColor 3 0
wPListVel 4 100
wPListMinP 4 1 90
wPListMinP 4 2 90
wPListMaxP 4 1 90
wPListMaxP 4 2 90
wPListColor 4 255
wPListMaxLayer 4
wArrayStrt 3
wArrayMinPoint 0 0
wArrayMaxPoint 20 10
wSetWorkMode 1
wSetLayerNum 3
wSetLayerDevice 0
wLaserOn 0
wLaserOff 0
wLaserOn2 0
wLaserOff2 0
wSetLayerBlower 0
ExwSetMinPower 0.1 0.1 1
ExwSetMaxPower 100 100 1
wEnLaserTube 1 0
wMoveTo 0 0
wLineTo 0 0
wMoveTo 2 0
wLineTo 2 0
wMoveTo 4 0
wLineTo 4 0
wMoveTo 6 0
wLineTo 6 0
wMoveTo 8 0
wLineTo 8 0
wMoveTo 10 0
wLineTo 10 0
wMoveTo 12 0
wLineTo 12 0
wMoveTo 14 0
wLineTo 14 0
wMoveTo 16 0
wLineTo 16 0
wMoveTo 18 0
wLineTo 18 0
wMoveTo 20 0
wLineTo 20 0
wMoveTo 20 2
wLineTo 20 2
wMoveTo 18 2
wLineTo 18 2
wMoveTo 16 2
wLineTo 16 2
wMoveTo 14 2
wLineTo 14 2
wMoveTo 12 2
wLineTo 12 2
wMoveTo 10 2
wLineTo 10 2
wMoveTo 8 2
wLineTo 8 2
wMoveTo 6 2
wLineTo 6 2
wMoveTo 4 2
wLineTo 4 2
wMoveTo 2 2
wLineTo 2 2
wMoveTo 0 2
wLineTo 0 2
wMoveTo 0 4
wLineTo 0 4
wMoveTo 2 4
wLineTo 2 4
wMoveTo 4 4
wLineTo 4 4
wMoveTo 6 4
wLineTo 6 4
wMoveTo 8 4
wLineTo 8 4
wMoveTo 10 4
wLineTo 10 4
wMoveTo 12 4
wLineTo 12 4
wMoveTo 14 4
wLineTo 14 4
wMoveTo 16 4
wLineTo 16 4
wMoveTo 18 4
wLineTo 18 4
wMoveTo 20 4
wLineTo 20 4
wMoveTo 20 6
wLineTo 20 6
wMoveTo 18 6
wLineTo 18 6
wMoveTo 16 6
wLineTo 16 6
wMoveTo 14 6
wLineTo 14 6
wMoveTo 12 6
wLineTo 12 6
wMoveTo 10 6
wLineTo 10 6
wMoveTo 8 6
wLineTo 8 6
wMoveTo 6 6
wLineTo 6 6
wMoveTo 4 6
wLineTo 4 6
wMoveTo 2 6
wLineTo 2 6
wMoveTo 0 6
wLineTo 0 6
wMoveTo 0 8
wLineTo 0 8
wMoveTo 2 8
wLineTo 2 8
wMoveTo 4 8
wLineTo 4 8
wMoveTo 6 8
wLineTo 6 8
wMoveTo 8 8
wLineTo 8 8
wMoveTo 10 8
wLineTo 10 8
wMoveTo 12 8
wLineTo 12 8
wMoveTo 14 8
wLineTo 14 8
wMoveTo 16 8
wLineTo 16 8
wMoveTo 18 8
wLineTo 18 8
wMoveTo 20 8
wLineTo 20 8
wMoveTo 20 10
wLineTo 20 10
wMoveTo 18 10
wLineTo 18 10
wMoveTo 16 10
wLineTo 16 10
wMoveTo 14 10
wLineTo 14 10
wMoveTo 12 10
wLineTo 12 10
wMoveTo 10 10
wLineTo 10 10
wMoveTo 8 10
wLineTo 8 10
wMoveTo 6 10
wLineTo 6 10
wMoveTo 4 10
wLineTo 4 10
wMoveTo 2 10
wLineTo 2 10
wMoveTo 0 10
wLineTo 0 10
wArrayEnd
END 183 29ff04b8
